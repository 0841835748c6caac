/*
 * Builds handlers that hold the registry by reference and turn a call into the boot status as JSON
 * or a new open attempt, so the registry must outlive them.
 */
#include "boot/boot_commands.hpp"

#include "base/log.hpp"
#include "boot/boot_controller.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"

#include <memory>

namespace tramil {

desktop::Reply boot_status_command(const BootState& boot_state, std::atomic<bool>& connected) {
    // exchange sets the flag and returns its old value in one step, so calls that overlap still
    // log once.
    if (!connected.exchange(true)) {
        log::log_line("pantalla de carga: conectada");
    }
    return desktop::Reply(boot_status_json(boot_state.status()));
}

desktop::Reply retry_command(Registry& registry) {
    open_panel(registry);
    return desktop::Reply("null");
}

desktop::CommandHandler boot_status_handler(Registry& registry) {
    // Shared, because copies of the handler must see one flag and an atomic cannot be copied.
    auto connected = std::make_shared<std::atomic<bool>>(false);
    return [&registry, connected](const desktop::CommandCall&) {
        return boot_status_command(registry.registered_boot_state(), *connected);
    };
}

desktop::CommandHandler retry_handler(Registry& registry) {
    return [&registry](const desktop::CommandCall&) { return retry_command(registry); };
}

} // namespace tramil
