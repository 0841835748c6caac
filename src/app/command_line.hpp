// The command line, read before anything else starts (no toolkit, no display, no log): what
// `tramil` was asked to do, and the texts of --help and --version.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tramil {

// Exit status for a command line that cannot be used (sysexits' EX_USAGE).
inline constexpr int EXIT_USAGE = 64;

enum class CommandLineAction {
    Run,          // no option: open the application
    Help,         // --help, -h
    Version,      // --version
    AutostartOn,  // --autostart on
    AutostartOff, // --autostart off
    Invalid,      // anything else; `error` says what
};

struct CommandLine {
    CommandLineAction action = CommandLineAction::Run;
    std::string error; // one Spanish sentence, only for Invalid
};

// The arguments after the program name. --help wins over any other valid option; more than one
// other action, an unknown option or a plain argument is Invalid.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// "Tramil 0.1.34" and a line feed.
std::string version_text();

// The usage: the options, the environment variables and where the log is; `start_at_login_place`
// is where --autostart keeps its wish (desktop::start_at_login_place).
std::string usage_text(std::string_view start_at_login_place);

} // namespace tramil
