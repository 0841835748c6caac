// The file name of a session prompt: "2025-03-14-091500-claude-guion-del-video.md".
#pragma once

#include "commands/shell_env.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tramil {

inline constexpr std::size_t SESSION_NAME_MAX = 120;

// The agent the name selects, or nothing when it is not a valid session name: ASCII, at most
// 120 bytes, a "dddd-dd-dd-dddddd-" stamp, the tool name, "-", a slug of lowercase letters and
// digits in groups joined by single hyphens, and ".md".
std::optional<Agent> session_agent(std::string_view name);

} // namespace tramil
