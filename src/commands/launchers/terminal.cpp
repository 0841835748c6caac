#include "commands/launchers/terminal.hpp"

#include "platform/process/process.hpp"
#include "platform/tools.hpp"

#include <filesystem>
#include <system_error>

namespace tramil {

TerminalOutcome open_in_terminal(const std::string& settings_path) {
    return open_in_terminal(tools::tool_path(tools::Tool::Open), settings_path);
}

TerminalOutcome open_in_terminal(const std::string& open_program,
                                 const std::string& settings_path) {
    process::SpawnOptions options;
    options.stdin_mode = process::Stream::Null;
    std::string error;
    auto child = process::spawn({open_program, "-a", "Terminal", settings_path}, options, &error);
    if (!child) {
        return SystemError{std::error_code(), error}; // spawn reports only the text
    }
    return child->wait().success() ? TerminalStart::Started : TerminalStart::Refused;
}

std::string launcher_write_failed_reply(const SystemError& error) {
    return "No se pudo preparar el lanzador: " + error.text;
}

std::string terminal_settings_failed_reply(const SystemError& error) {
    return "No se pudo preparar la ventana de Terminal: " + error.text;
}

std::string terminal_open_failed_reply(const SystemError& error) {
    return "No se pudo abrir Terminal: " + error.text;
}

std::optional<std::string> terminal_outcome_reply(const TerminalOutcome& outcome) {
    if (const auto* error = std::get_if<SystemError>(&outcome)) {
        return terminal_open_failed_reply(*error);
    }
    if (std::get<TerminalStart>(outcome) == TerminalStart::Refused) {
        return std::string(TERMINAL_REFUSED_REPLY);
    }
    return std::nullopt;
}

std::optional<std::string> hand_to_terminal(const std::string& launcher_path,
                                            const std::string& settings_path) {
    std::optional<std::string> failure = terminal_outcome_reply(open_in_terminal(settings_path));
    if (failure) {
        std::error_code ignored;
        std::filesystem::remove(launcher_path, ignored);
        std::filesystem::remove(settings_path, ignored);
    }
    return failure;
}

} // namespace tramil
