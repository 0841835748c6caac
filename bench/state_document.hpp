// Generated state documents that look like a real panel's library: channels of videos with
// descriptive data the application skips and a status per network.
#pragma once

#include <cstddef>
#include <string>

namespace tramil::bench {

// A document of about `target_bytes`. The same arguments always give the same text; `round`
// moves a few uploads along their way (queued, uploading, published or failed), so consecutive
// rounds differ the way consecutive polls do.
std::string state_document(std::size_t target_bytes, unsigned round);

} // namespace tramil::bench
