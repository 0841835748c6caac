// The pause between two poller cycles: 15 seconds, or 3 while the boot phase is error; the phase
// is looked at again every half second, so a phase that turns to error shortens a running pause.
// The real clock keeps these looks on the wake ticks of base/wake_ticks.hpp and starts a 15-second
// cycle only on a tick the paint watchdog also wakes on.
#pragma once

#include <chrono>
#include <functional>

namespace tramil {

class Registry;

inline constexpr std::chrono::seconds CYCLE_PAUSE{15};
inline constexpr std::chrono::seconds ERROR_PAUSE{3};
inline constexpr std::chrono::milliseconds PHASE_RECHECK{500};

// Where the pause takes its time from; tests give a clock of their own.
struct PollerClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    // Whether a cycle outside the error phase may start at this instant once its pause is over;
    // empty: at any instant.
    std::function<bool(std::chrono::steady_clock::time_point)> may_start = {};

    // The monotonic clock read and slept on wake ticks; cycles outside the error phase start on
    // the ticks shared with the paint watchdog.
    static PollerClock steady();
};

// Returns once the whole seconds elapsed since the call reach the pause of the current phase.
void wait_for_next_cycle(Registry& registry, const PollerClock& clock);

// Before the first cycle: returns once the boot phase has left waiting (the window has been sent
// to the panel, launchd has been asked, or the attempt failed), or after CYCLE_PAUSE at most, so
// the first state request never competes with the first navigation. The phase is looked at every
// PHASE_RECHECK.
void wait_for_first_attempt(Registry& registry, const PollerClock& clock);

} // namespace tramil
