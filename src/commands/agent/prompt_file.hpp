// The session prompt that open_agent hands to the agent: a Markdown file directly in the
// sessions folder, symbolic links resolved, beginning with "# ", and small enough to be passed
// whole as one argument.
#pragma once

#include "commands/launchers/launcher_error.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace tramil {

inline constexpr std::uintmax_t PROMPT_MAX_BYTES = 524288;

// The largest prompt accepted: PROMPT_MAX_BYTES, or less where one argument of a started program
// cannot hold that much (on Linux 128 KiB, terminating NUL included).
std::uintmax_t prompt_limit();

// The canonical path of the prompt `session` (a valid session name) in `sessions`, or why it
// cannot be used: Missing, Outside, TooLong or NotAPrompt.
std::variant<std::string, LauncherError> find_prompt(const std::string& sessions,
                                                     const std::string& session);

} // namespace tramil
