// Quoting texts and paths for the launchers' POSIX shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

// `text` between single quotes, each single quote inside written as '\''.
std::string shell_quote(std::string_view text);

// The path shell-quoted, or nothing (the `Path` refusal) unless it is valid UTF-8, non-empty,
// absolute and free of control characters.
std::optional<std::string> launcher_quote(std::string_view path);

} // namespace tramil
