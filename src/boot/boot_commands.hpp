// The two commands of the boot page: boot_status and retry.
#pragma once

#include "desktop/desktop.hpp"

#include <atomic>
#include <string_view>

namespace tramil {

inline constexpr std::string_view BOOT_STATUS = "boot_status";
inline constexpr std::string_view RETRY = "retry";

struct BootState;

// The boot_status command. The first call that finds `connected` false logs
// "pantalla de carga: conectada" before the status is read.
desktop::Reply boot_status_command(const BootState& boot_state, std::atomic<bool>& connected);

class Registry;

// The retry command: starts a new open attempt and answers null without waiting for it.
desktop::Reply retry_command(Registry& registry);

// The handlers of boot_status and retry, as the command table registers them. The boot state
// is looked up at each call; the commands run only once set-up has registered it. Each
// boot_status handler logs its own first call.
desktop::CommandHandler boot_status_handler(Registry& registry);
desktop::CommandHandler retry_handler(Registry& registry);

} // namespace tramil
