#include "app/entry.hpp"

#include "app/autostart.hpp"
#include "app/command_line.hpp"
#include "base/environment.hpp"
#include "desktop/message_locale.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace tramil {
namespace {

std::optional<std::string_view> view(const std::optional<std::string>& value) {
    return value ? std::optional<std::string_view>(*value) : std::nullopt;
}

// Writes `text` to `stream`; false when it could not be written whole (a closed pipe, a full
// disk), which the caller turns into a failing status.
bool print(std::FILE* stream, const std::string& text) {
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

int autostart(bool on) {
    // The system's words in what this prints (a folder that cannot be made, say) are Spanish,
    // as in the application.
    desktop::use_spanish_messages();
    desktop::set_messages_locale();
    const Environment& env = environment();
    std::optional<std::filesystem::path> file =
        autostart_file(view(env.home), view(env.config_home));
    if (!file) {
        print(stderr, "tramil: no se sabe dónde guardar la entrada de inicio: defina HOME.\n");
        return 1;
    }
    Result<std::string> outcome = Error{};
    if (on) {
        std::optional<std::string> executable = executable_path();
        if (!executable) {
            print(stderr, "tramil: no se sabe dónde está el ejecutable de Tramil.\n");
            return 1;
        }
        outcome = enable_autostart(*file, *executable);
    } else {
        outcome = disable_autostart(*file);
    }
    if (!outcome) {
        print(stderr, "tramil: " + outcome.error().message + "\n");
        return 1;
    }
    return print(stdout, *outcome + "\n") ? 0 : 1;
}

} // namespace

int run(int argc, const char* const* argv, BackendFactory make_backend) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    CommandLine line = parse_command_line(arguments);
    switch (line.action) {
    case CommandLineAction::Run:
        return start(make_backend);
    case CommandLineAction::Help:
        return print(stdout, usage_text()) ? 0 : 1;
    case CommandLineAction::Version:
        return print(stdout, version_text()) ? 0 : 1;
    case CommandLineAction::AutostartOn:
        return autostart(true);
    case CommandLineAction::AutostartOff:
        return autostart(false);
    case CommandLineAction::Invalid:
        print(stderr, "tramil: " + line.error + "\n" + usage_text());
        return EXIT_USAGE;
    }
    return EXIT_USAGE;
}

} // namespace tramil
