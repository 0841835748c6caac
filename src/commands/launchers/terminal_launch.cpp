#include "commands/launchers/terminal_launch.hpp"

#include "commands/launchers/launcher_files.hpp"
#include "commands/launchers/terminal.hpp"

#include <chrono>

namespace tramil {
namespace {

Error replied(const Error& error, std::string reply) {
    return {error.kind, std::move(reply), error.os_error};
}

} // namespace

Result<void>
launch_in_terminal(const std::string& folder, std::string_view script,
                   const std::function<void(const std::string& launcher_path)>& before_opening) {
    Result<std::string> launcher = write_launcher(folder, script, std::chrono::system_clock::now());
    if (!launcher) {
        return replied(launcher.error(), launcher_write_failed_reply(launcher.error()));
    }
    Result<std::string> settings = write_terminal_settings(*launcher);
    if (!settings) {
        return replied(settings.error(), terminal_settings_failed_reply(settings.error()));
    }
    before_opening(*launcher);
    return hand_to_terminal(*launcher, *settings);
}

} // namespace tramil
