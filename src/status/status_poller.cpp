#include "status/status_poller.hpp"

#include "base/fault.hpp"

#include <system_error>
#include <thread>

namespace tramil {
namespace {

[[noreturn]] void poll_forever(Application& application, const PollerDeps& deps,
                               const PollerClock& clock) {
    PollerState state;
    for (;;) {
        run_poller_cycle(application, state, deps);
        wait_for_next_cycle(application, clock);
    }
}

} // namespace

void start_status_poller(Application& application, PollerDeps deps, PollerClock clock) {
    try {
        std::thread([&application, deps = std::move(deps), clock = std::move(clock)] {
            guarded([&] { poll_forever(application, deps, clock); });
        }).detach();
    } catch (const std::system_error&) {
        raise_fault("failed to spawn thread");
    }
}

} // namespace tramil
