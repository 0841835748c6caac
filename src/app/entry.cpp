/*
 * Maps each command line action to its effect and to an exit status. Only the Run action reaches
 * start(); the others print a text, or change the start at login setting, and return. Requested
 * output goes to stdout and errors go to stderr.
 */
#include "app/entry.hpp"

#include "app/command_line.hpp"
#include "desktop/desktop.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace tramil {
namespace {

// Writes `text` to `stream`; false when it could not be written whole (a closed pipe, a full
// disk), which the caller turns into a failing status.
bool print(std::FILE* stream, const std::string& text) {
    // The flush matters because fputs may only fill the buffer; without it a full disk would go
    // unnoticed here.
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

// A status of 1 can also mean that the setting was changed but its message could not be printed.
int autostart(bool on) {
    Result<std::string> outcome = desktop::set_start_at_login(on, executable_path());
    if (!outcome) {
        print(stderr, "tramil: " + outcome.error().message + "\n");
        return 1;
    }
    return print(stdout, *outcome + "\n") ? 0 : 1;
}

} // namespace

int run(int argc, const char* const* argv, BackendFactory make_backend) {
    std::vector<std::string_view> arguments;
    // Starts at 1 to skip the program name. The views point into `argv` and copy nothing.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    CommandLine line = parse_command_line(arguments);
    switch (line.action) {
    case CommandLineAction::Run:
        return start(make_backend);
    case CommandLineAction::Help:
        return print(stdout, usage_text(desktop::start_at_login_place())) ? 0 : 1;
    case CommandLineAction::Version:
        return print(stdout, version_text()) ? 0 : 1;
    case CommandLineAction::AutostartOn:
        return autostart(true);
    case CommandLineAction::AutostartOff:
        return autostart(false);
    case CommandLineAction::Invalid:
        print(stderr, "tramil: " + line.error + "\n" + usage_text(desktop::start_at_login_place()));
        return EXIT_USAGE;
    }
    return EXIT_USAGE;
}

} // namespace tramil
