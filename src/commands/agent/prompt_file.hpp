// The session prompt that open_agent hands to the agent: a Markdown file directly in the
// sessions folder, symbolic links resolved, at most 512 KiB, beginning with "# ".
#pragma once

#include "commands/launchers/launcher_error.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace tramil {

inline constexpr std::uintmax_t PROMPT_MAX_BYTES = 524288;

// The canonical path of the prompt `session` (a valid session name) in `sessions`, or why it
// cannot be used: Missing, Outside, TooLong or NotAPrompt.
std::variant<std::string, LauncherError> find_prompt(const std::string& sessions,
                                                     const std::string& session);

} // namespace tramil
