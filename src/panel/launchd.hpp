// Asking launchd to start the panel's agent.
#pragma once

#include "base/result.hpp"

#include <string>

namespace tramil {

// Runs `<launchctl> kickstart gui/<uid>/<label>`; a success when it reports one, otherwise an
// error whose message is the Spanish sentence that says what went wrong (System when launchctl
// could not be run). Blocking until launchctl exits.
Result<void> kickstart_agent(const std::string& service_label, const std::string& launchctl_path);

} // namespace tramil
