// Having Terminal open a settings file, which runs its launcher.
#pragma once

#include "commands/launchers/launcher_files.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tramil {

enum class TerminalStart {
    Started,
    Refused, // `open` ended unsuccessfully
};

using TerminalOutcome = std::variant<TerminalStart, SystemError>;

// Runs the tool table's `open` with -a Terminal <settings_path> and waits for it.
TerminalOutcome open_in_terminal(const std::string& settings_path);

// The same with an explicit `open` program.
TerminalOutcome open_in_terminal(const std::string& open_program, const std::string& settings_path);

// What the Terminal commands reply when a step here fails.
std::string launcher_write_failed_reply(const SystemError& error);
std::string terminal_settings_failed_reply(const SystemError& error);
std::string terminal_open_failed_reply(const SystemError& error);
inline constexpr std::string_view TERMINAL_REFUSED_REPLY = "Terminal no pudo abrir el lanzador.";

// The reply for an open_in_terminal outcome; nothing when Terminal started the launcher.
std::optional<std::string> terminal_outcome_reply(const TerminalOutcome& outcome);

// Has Terminal open `settings_path`, which runs `launcher_path`. When it did not, nothing will
// ever run them, so both files are removed and the reply says why; nothing when it started.
std::optional<std::string> hand_to_terminal(const std::string& launcher_path,
                                            const std::string& settings_path);

} // namespace tramil
