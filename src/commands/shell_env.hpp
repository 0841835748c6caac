// What the user's own shell knows: its PATH, where the agent tools and npm live, and the PATH
// value written into a launcher. Nothing is cached; every call asks again.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramil {

enum class Agent { Claude, Codex };

std::string_view agent_tool_name(Agent agent);    // "claude", "codex"
std::string_view agent_display_name(Agent agent); // "Claude Code", "Codex"

inline constexpr std::string_view SHELL = "/bin/zsh";
inline constexpr std::string_view PATH_MARKER = "__TRAMIL_PATH__";
inline constexpr std::chrono::milliseconds PROBE_TIME_LIMIT{8000};

// home/.local/bin, the Homebrew folders and the system folders, in search order.
std::vector<std::string> usual_folders(std::string_view home);

// Non-empty, absolute, valid UTF-8 and free of control characters.
bool is_usable_path_entry(std::string_view entry);

// True for code points below 32 and from 127 to 159. `text` must be valid UTF-8.
bool has_control_character(std::string_view text);

// The PATH that `/bin/zsh -l -i -c` reports, or nothing when the shell did not answer within
// `limit` (counted from when the wait starts). The shell and every process of its group are
// killed and the shell reaped before this returns.
std::optional<std::string> shell_path(std::chrono::milliseconds limit = PROBE_TIME_LIMIT);

// The agent's tool: first in home/.local/bin, /opt/homebrew/bin and /usr/local/bin, then as the
// user's login shell finds it with `command -v`. `limit` bounds the shell run.
std::optional<std::string> find_agent_tool(Agent agent, std::string_view home,
                                           std::chrono::milliseconds limit = PROBE_TIME_LIMIT);

// The PATH for a launcher: the tool's folder, the shell's entries, then the usual folders; only
// usable entries, each once.
std::string launcher_path_value(const std::optional<std::string>& tool, std::string_view home,
                                const std::optional<std::string>& shell_path);

// The first `npm` on `path_value` that is a regular file.
std::optional<std::string> find_npm(std::string_view path_value);

} // namespace tramil
