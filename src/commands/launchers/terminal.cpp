#include "commands/launchers/terminal.hpp"

#include "platform/process/process.hpp"
#include "platform/tools.hpp"

#include <filesystem>
#include <system_error>

namespace tramil {

Result<TerminalStart> open_in_terminal(const std::string& settings_path) {
    return open_in_terminal(tools::tool_path(tools::Tool::Open), settings_path);
}

Result<TerminalStart> open_in_terminal(const std::string& open_program,
                                       const std::string& settings_path) {
    process::SpawnOptions options;
    options.stdin_mode = process::Stream::Null;
    std::string error;
    auto child = process::spawn({open_program, "-a", "Terminal", settings_path}, options, &error);
    if (!child) {
        return system_failure(0, error); // spawn reports only the text
    }
    return child->wait().success() ? TerminalStart::Started : TerminalStart::Refused;
}

desktop::Reply launcher_write_failed_reply(const Error& error) {
    return rejection("No se pudo preparar el lanzador: " + error.message);
}

desktop::Reply terminal_settings_failed_reply(const Error& error) {
    return rejection("No se pudo preparar la ventana de Terminal: " + error.message);
}

desktop::Reply terminal_open_failed_reply(const Error& error) {
    return rejection("No se pudo abrir Terminal: " + error.message);
}

Result<void> terminal_outcome(const Result<TerminalStart>& outcome) {
    if (!outcome) {
        return terminal_open_failed_reply(outcome.error()).error();
    }
    if (*outcome == TerminalStart::Refused) {
        return rejection(std::string(TERMINAL_REFUSED_REPLY));
    }
    return {};
}

Result<void> hand_to_terminal(const std::string& launcher_path, const std::string& settings_path) {
    Result<void> failure = terminal_outcome(open_in_terminal(settings_path));
    if (!failure) {
        std::error_code ignored;
        std::filesystem::remove(launcher_path, ignored);
        std::filesystem::remove(settings_path, ignored);
    }
    return failure;
}

} // namespace tramil
