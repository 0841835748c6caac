#include "commands/launchers/terminal_launch.hpp"

#include "commands/launchers/launcher_files.hpp"
#include "commands/launchers/terminal.hpp"

#include <chrono>

namespace tramil {

Result<void>
launch_in_terminal(const std::string& folder, std::string_view script,
                   const std::function<void(const std::string& launcher_path)>& before_opening) {
    Result<std::string> launcher = write_launcher(folder, script, std::chrono::system_clock::now());
    if (!launcher) {
        return launcher_write_failed_reply(launcher.error()).error();
    }
    Result<std::string> settings = write_terminal_settings(*launcher);
    if (!settings) {
        return terminal_settings_failed_reply(settings.error()).error();
    }
    before_opening(*launcher);
    return hand_to_terminal(*launcher, *settings);
}

} // namespace tramil
