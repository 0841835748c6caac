// What the panel leaves behind on its first start: the demo library, the sessions folder with its
// prompts, the project folder with its login script, the work folder, and the installation record
// that names them (only when there is no record yet).
#pragma once

#include "demo_layout.hpp"

#include <optional>
#include <string>

namespace tramil::dev_panel {

struct FirstStart {
    bool record_written = false; // false: a record was already there and was left alone
};

// The label the record gives the panel's agent.
inline constexpr std::string_view AGENT_LABEL = "es.tramil.tramil.ui";

// Creates whatever is missing; existing files are never changed. On failure, the reason.
std::optional<std::string> prepare_first_start(const DemoLayout& layout, FirstStart& result);

} // namespace tramil::dev_panel
