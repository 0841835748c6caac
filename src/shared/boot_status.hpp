// The boot status that the boot page reads: the phase of the current open attempt, the panel
// address as shown to people and the reason of an error; and its one writer, set_phase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tramil {

struct BootState;

enum class BootPhase { Waiting, Starting, Ready, Error };

// "waiting", "starting", "ready", "error".
std::string_view phase_name(BootPhase phase);

struct BootStatus {
    BootPhase phase = BootPhase::Waiting;
    std::string url;                   // address_text as of the last phase change
    std::optional<std::string> reason; // only with Error
    // PANEL_URL was refused: nothing can open the panel until Tramil starts again with another.
    bool refused = false;
};

// Replaces the status and logs "panel {}: {}" (or "panel {}: {}: {}" with a reason). `attempt`
// is the open attempt the phase belongs to (0 before the first): a phase of an older attempt than
// the one that wrote the status last is dropped without a trace, so two attempts running side by
// side never leave the older one's phase behind. Whoever reads the new status finds its line in
// the log already.
void set_phase(BootState& boot_state, BootPhase phase,
               std::optional<std::string> reason = std::nullopt, std::uint64_t attempt = 0);

// {"phase":…,"url":…,"reason":…|null,"refused":true|false}, members in that order.
std::string boot_status_json(const BootStatus& status);

} // namespace tramil
