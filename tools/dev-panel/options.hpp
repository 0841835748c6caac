// The command line of tramil-dev-panel.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tramil::dev_panel {

inline constexpr int DEFAULT_PORT = 3460;
inline constexpr int DEFAULT_STEP_SECONDS = 20;

struct Options {
    int port = DEFAULT_PORT;
    int control_port = DEFAULT_PORT + 1; // the panel port + 1 unless given
    int step_seconds = DEFAULT_STEP_SECONDS;
    bool install = true;
    bool help = false;
};

// The options, or nothing with `error` set to what is wrong.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);

std::string usage_text();

} // namespace tramil::dev_panel
