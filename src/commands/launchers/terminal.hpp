// Having Terminal open a settings file, which runs its launcher.
#pragma once

#include "commands/launchers/launcher_files.hpp"
#include "desktop/desktop.hpp"

#include <string>
#include <string_view>

namespace tramil {

enum class TerminalStart {
    Started,
    Refused, // `open` ended unsuccessfully
};

// Runs the tool table's `open` with -a Terminal <settings_path> and waits for it; a System error
// when it cannot be run.
Result<TerminalStart> open_in_terminal(const std::string& settings_path);

// The same with an explicit `open` program.
Result<TerminalStart> open_in_terminal(const std::string& open_program,
                                       const std::string& settings_path);

// What the Terminal commands reply when a step here fails: the rejection that names the step.
desktop::Reply launcher_write_failed_reply(const Error& error);
desktop::Reply terminal_settings_failed_reply(const Error& error);
desktop::Reply terminal_open_failed_reply(const Error& error);
inline constexpr std::string_view TERMINAL_REFUSED_REPLY = "Terminal no pudo abrir el lanzador.";

// A success when Terminal started the launcher; otherwise the rejection the command replies
// with.
Result<void> terminal_outcome(const Result<TerminalStart>& outcome);

// Has Terminal open `settings_path`, which runs `launcher_path`. When it did not, nothing will
// ever run them, so both files are removed and the error is the rejection that says why.
Result<void> hand_to_terminal(const std::string& launcher_path, const std::string& settings_path);

} // namespace tramil
