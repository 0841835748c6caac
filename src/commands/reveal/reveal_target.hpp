// What show_in_finder is asked to reveal: a file of the library by absolute path, or a channel
// folder directly under the library root by name.
#pragma once

#include "commands/command_args.hpp"

#include <string>
#include <string_view>

namespace tramil {

struct RevealTarget {
    enum class Form { File, Channel };
    Form form = Form::File;
    std::string text;
};

// The `target` member of the call's arguments: an object with exactly one member, `file` or
// `channel`, holding a string.
Result<RevealTarget> decode_reveal_target(std::string_view args_json);

// `File("…")` or `Channel("…")`, the text with \" \\ \n \r \t escaped and every other control
// character written \u{hex}.
std::string debug_form(const RevealTarget& target);

} // namespace tramil
