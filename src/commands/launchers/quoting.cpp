#include "commands/launchers/quoting.hpp"

#include "commands/shell_env.hpp"

namespace tramil {

std::string shell_quote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::optional<std::string> launcher_quote(std::string_view path) {
    if (!is_usable_path_entry(path)) {
        return std::nullopt;
    }
    return shell_quote(path);
}

} // namespace tramil
