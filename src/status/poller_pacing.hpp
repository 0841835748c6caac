// The pause between two poller cycles: 15 seconds, or 3 while the boot phase is error. The pause
// waits on the boot phase itself, so a phase that turns to error shortens a running pause the
// moment it changes.
#pragma once

#include "shared/boot_status.hpp"

#include <chrono>
#include <functional>

namespace tramil {

class Registry;
struct BootState;

inline constexpr std::chrono::seconds CYCLE_PAUSE{15};
inline constexpr std::chrono::seconds ERROR_PAUSE{3};

// Where the pause takes its time from; tests give a clock of their own.
struct PollerClock {
    using time_point = std::chrono::steady_clock::time_point;
    std::function<time_point()> now;
    // Returns at `deadline`, or before it once the boot phase of `boot_state` is no longer
    // `phase`.
    std::function<void(const BootState& boot_state, BootPhase phase, time_point deadline)> wait;

    // The monotonic clock; its waits may end a little late (platform/timing) so that they can
    // share a wake-up with the paint watchdog's.
    static PollerClock steady();
};

// Returns once the whole seconds elapsed since the call reach the pause of the current phase.
void wait_for_next_cycle(Registry& registry, const PollerClock& clock);

// Before the first cycle: returns once the boot phase has left waiting (the window has been sent
// to the panel, launchd has been asked, or the attempt failed), or after CYCLE_PAUSE at most, so
// the first state request never competes with the first navigation.
void wait_for_first_attempt(Registry& registry, const PollerClock& clock);

} // namespace tramil
