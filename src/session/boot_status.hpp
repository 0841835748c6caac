// The boot status that the boot page reads: the phase of the current open attempt, the panel
// address as shown to people and the reason of an error; its one writer, set_phase; and the two
// commands of the boot page, boot_status and retry.
#pragma once

#include "desktop/desktop.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramil {

struct Shell;

enum class BootPhase { Waiting, Starting, Ready, Error };

// "waiting", "starting", "ready", "error".
std::string_view phase_name(BootPhase phase);

struct BootStatus {
    BootPhase phase = BootPhase::Waiting;
    std::string url;                   // address_text as of the last phase change
    std::optional<std::string> reason; // only with Error
};

// Replaces the status, then logs "panel {}: {}" (or "panel {}: {}: {}" with a reason). `attempt`
// is the open attempt the phase belongs to (0 before the first): a phase of an older attempt than
// the one that wrote the status last is dropped without a trace, so two attempts running side by
// side never leave the older one's phase behind.
void set_phase(Shell& shell, BootPhase phase, std::optional<std::string> reason = std::nullopt,
               std::uint64_t attempt = 0);

// {"phase":…,"url":…,"reason":…|null}, members in that order.
std::string boot_status_json(const BootStatus& status);

// The boot_status command. The first call that finds `connected` false logs
// "pantalla de carga: conectada" before the status is read.
desktop::Reply boot_status_command(const Shell& shell, std::atomic<bool>& connected);

class Application;

// The retry command: starts a new open attempt and answers null without waiting for it.
desktop::Reply retry_command(Application& application);

// boot_status and retry as registered with the shell, both on the main thread. `shell` is looked
// up at each call; the commands run only once set-up has registered it.
std::vector<desktop::Command> boot_commands(Application& application);

} // namespace tramil
