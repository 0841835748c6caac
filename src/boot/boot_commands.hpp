// The two commands of the boot page: boot_status and retry.
#pragma once

#include "desktop/desktop.hpp"

#include <atomic>
#include <vector>

namespace tramil {

struct BootState;

// The boot_status command. The first call that finds `connected` false logs
// "pantalla de carga: conectada" before the status is read.
desktop::Reply boot_status_command(const BootState& boot_state, std::atomic<bool>& connected);

class Registry;

// The retry command: starts a new open attempt and answers null without waiting for it.
desktop::Reply retry_command(Registry& registry);

// boot_status and retry as registered with the desktop layer, both on the main thread. `boot_state`
// is looked up at each call; the commands run only once set-up has registered it.
std::vector<desktop::Command> boot_commands(Registry& registry);

} // namespace tramil
