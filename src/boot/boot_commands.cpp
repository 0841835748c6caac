#include "boot/boot_commands.hpp"

#include "base/log.hpp"
#include "boot/boot_controller.hpp"
#include "shared/boot_status.hpp"
#include "shared/shell_state.hpp"

#include <memory>

namespace tramil {

desktop::Reply boot_status_command(const BootState& boot_state, std::atomic<bool>& connected) {
    if (!connected.exchange(true)) {
        log::log_line("pantalla de carga: conectada");
    }
    return desktop::Reply(boot_status_json(boot_state.status()));
}

desktop::Reply retry_command(Application& application) {
    open_panel(application);
    return desktop::Reply("null");
}

std::vector<desktop::Command> boot_commands(Application& application) {
    auto connected = std::make_shared<std::atomic<bool>>(false);
    return {
        {"boot_status", desktop::CommandThread::Main,
         [&application, connected](const desktop::CommandCall&) {
             return boot_status_command(application.registered_boot_state(), *connected);
         }},
        {"retry", desktop::CommandThread::Main,
         [&application](const desktop::CommandCall&) { return retry_command(application); }},
    };
}

} // namespace tramil
