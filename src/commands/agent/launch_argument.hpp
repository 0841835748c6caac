// The argument `launch` of open_agent: {"session": text, "bypass": boolean}, or the array forms
// [session, bypass] and [session].
#pragma once

#include "commands/command_args.hpp"

#include <string>
#include <string_view>

namespace tramil {

struct Launch {
    std::string session;
    bool bypass = false;
};

// Decodes the `launch` member of the call's arguments.
Result<Launch> decode_launch(std::string_view args_json);

} // namespace tramil
