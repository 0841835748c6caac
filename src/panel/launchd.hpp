// Asking launchd to start the panel's agent.
#pragma once

#include <optional>
#include <string>

namespace tramil {

// Runs `<launchctl> kickstart gui/<uid>/<label>`; nothing when it reports success, otherwise the
// Spanish sentence that says what went wrong. Blocking until launchctl exits.
std::optional<std::string> kickstart_agent(const std::string& service_label,
                                           const std::string& launchctl_path);

} // namespace tramil
