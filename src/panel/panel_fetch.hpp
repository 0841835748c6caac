// Reading one of the panel's endpoints as text: a GET of a path relative to the panel address,
// with a limit on the whole exchange, through a client of the calling thread's own that keeps
// its connection to the panel from one call to the next.
#pragma once

#include "base/result.hpp"
#include "platform/url/url.hpp"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tramil {

// Bounds on what one exchange may bring in: the state document (far above the largest real
// library) and the small records (version, root).
inline constexpr std::size_t STATE_BODY_LIMIT = 64 * 1024 * 1024;
inline constexpr std::size_t RECORD_BODY_LIMIT = 8 * 1024;

// Resolves `relative` against `address` as a URL reference ("api/state" below the root gives
// "/api/state") and GETs it. Redirects are answers like any other status: only 200 to 299 with
// a body that is valid UTF-8 give the text; any other status fails with "HTTP {}" (HttpStatus).
// A body that passes `body_limit` bytes stops the exchange as it arrives, fails it (BodyTooLarge
// when the status was 2xx) and writes one log line naming the limit. Blocking.
Result<std::string> fetch_panel_text(const url::Url& address, std::string_view relative,
                                     std::chrono::milliseconds limit, std::size_t body_limit);

// "64 MiB", "8 KiB", "100 bytes".
std::string byte_size_text(std::size_t bytes);

} // namespace tramil
