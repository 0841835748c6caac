#include "status/poller_pacing.hpp"

#include "session/shell_state.hpp"

#include <thread>

namespace tramil {

PollerClock PollerClock::steady() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

void wait_for_next_cycle(Application& application, const PollerClock& clock) {
    const auto start = clock.now();
    for (;;) {
        auto limit = application.registered_shell().status().phase == BootPhase::Error
                         ? ERROR_PAUSE
                         : CYCLE_PAUSE;
        if (std::chrono::floor<std::chrono::seconds>(clock.now() - start) >= limit) {
            return;
        }
        clock.sleep(PHASE_RECHECK);
    }
}

void wait_for_first_attempt(Application& application, const PollerClock& clock) {
    const auto start = clock.now();
    while (application.registered_shell().status().phase == BootPhase::Waiting &&
           clock.now() - start < CYCLE_PAUSE) {
        clock.sleep(PHASE_RECHECK);
    }
}

} // namespace tramil
