#include "status/status_poller.hpp"

#include "base/fault.hpp"
#include "base/thread.hpp"

#include <system_error>
#include <thread>

namespace tramil {
namespace {

[[noreturn]] void poll_forever(Application& application, const PollerDeps& deps,
                               const PollerClock& clock) {
    PollerState state;
    wait_for_first_attempt(application, clock);
    for (;;) {
        run_poller_cycle(application, state, deps);
        wait_for_next_cycle(application, clock);
    }
}

} // namespace

void start_status_poller(Application& application, PollerDeps deps, PollerClock clock) {
    start_thread("tramil-poller", [&application, deps = std::move(deps), clock = std::move(clock)] {
        poll_forever(application, deps, clock);
    });
}

} // namespace tramil
