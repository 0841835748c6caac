#include "status/status_poller.hpp"

#include "base/fault.hpp"
#include "base/thread.hpp"

#include <system_error>
#include <thread>

namespace tramil {
namespace {

[[noreturn]] void poll_forever(Registry& registry, const PollerDeps& deps,
                               const PollerClock& clock) {
    PollerState state;
    wait_for_first_attempt(registry, clock);
    for (;;) {
        run_poller_cycle(registry, state, deps);
        wait_for_next_cycle(registry, clock);
    }
}

} // namespace

void start_status_poller(Registry& registry, PollerDeps deps, PollerClock clock) {
    start_thread("tramil-poller", [&registry, deps = std::move(deps), clock = std::move(clock)] {
        poll_forever(registry, deps, clock);
    });
}

} // namespace tramil
