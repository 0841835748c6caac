// The demo state document. Every step moves one upload on, taking the uploads in turn: "queued",
// then "uploading", then an outcome (published, failed, draft, …), then "queued" again. Each
// upload starts at a different point, so the counts are mixed from the first document on, and
// every third step ends an upload well or badly.
#pragma once

#include "demo_layout.hpp"

#include <cstdint>
#include <string>

namespace tramil::dev_panel {

// The state document (JSON text) at `step`.
std::string demo_state_document(const DemoLayout& layout, std::uint64_t step);

} // namespace tramil::dev_panel
