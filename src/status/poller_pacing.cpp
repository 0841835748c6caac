/*
 * Holds the poller thread back by waiting on the boot phase up to a deadline, and reads the phase
 * again after each wait, so one that returns early only costs another turn of the loop.
 */
#include "status/poller_pacing.hpp"

#include "platform/timing/timer_leeway.hpp"
#include "shared/registry.hpp"

namespace tramil {

PollerClock PollerClock::steady() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](const BootState& boot_state, BootPhase phase, time_point deadline) {
                timing::TimerLeeway leeway(timing::IDLE_LEEWAY);
                boot_state.wait_while_phase(phase, deadline);
            }};
}

void wait_for_next_cycle(Registry& registry, const PollerClock& clock) {
    const BootState& boot_state = registry.registered_boot_state();
    const auto start = clock.now();
    for (;;) {
        const BootPhase phase = boot_state.status().phase;
        // The limit is chosen anew on each turn but counted from the same start: if the phase
        // turns to error 5 seconds into a pause, the limit drops from 15 to 3, which has already
        // passed, and the pause ends at once.
        const std::chrono::seconds limit = phase == BootPhase::Error ? ERROR_PAUSE : CYCLE_PAUSE;
        if (std::chrono::floor<std::chrono::seconds>(clock.now() - start) >= limit) {
            return;
        }
        clock.wait(boot_state, phase, start + limit);
    }
}

void wait_for_first_attempt(Registry& registry, const PollerClock& clock) {
    const BootState& boot_state = registry.registered_boot_state();
    const auto deadline = clock.now() + CYCLE_PAUSE;
    while (boot_state.status().phase == BootPhase::Waiting && clock.now() < deadline) {
        clock.wait(boot_state, BootPhase::Waiting, deadline);
    }
}

} // namespace tramil
