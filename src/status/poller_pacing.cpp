#include "status/poller_pacing.hpp"

#include "base/wake_ticks.hpp"
#include "shared/registry.hpp"

#include <thread>

namespace tramil {

static_assert(CYCLE_PAUSE % SHARED_WAKE_PERIOD == std::chrono::seconds(0) &&
                  PHASE_RECHECK == WAKE_TICK,
              "a cycle that starts on a shared tick ends its pause on one");

PollerClock PollerClock::steady() {
    // Read on the tick it woke on, so the end of a short cycle counts from the tick it started
    // on and the pause after it is whole ticks long.
    return {[] { return tick_at_or_before(WakeClock::now(), WAKE_TICK); },
            [](std::chrono::milliseconds pause) {
                std::this_thread::sleep_until(
                    tick_after(WakeClock::now() + pause - WAKE_TICK, WAKE_TICK));
            },
            on_shared_tick};
}

void wait_for_next_cycle(Registry& registry, const PollerClock& clock) {
    const auto start = clock.now();
    for (;;) {
        auto limit = registry.registered_boot_state().status().phase == BootPhase::Error
                         ? ERROR_PAUSE
                         : CYCLE_PAUSE;
        const auto now = clock.now();
        if (std::chrono::floor<std::chrono::seconds>(now - start) >= limit &&
            (limit == ERROR_PAUSE || !clock.may_start || clock.may_start(now))) {
            return;
        }
        clock.sleep(PHASE_RECHECK);
    }
}

void wait_for_first_attempt(Registry& registry, const PollerClock& clock) {
    const auto start = clock.now();
    while (registry.registered_boot_state().status().phase == BootPhase::Waiting &&
           clock.now() - start < CYCLE_PAUSE) {
        clock.sleep(PHASE_RECHECK);
    }
}

} // namespace tramil
