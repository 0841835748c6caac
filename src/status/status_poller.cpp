/*
 * Runs the poller on a thread of its own, which waits for the first attempt and then alternates
 * cycle and pause without end, carrying one state through all the cycles.
 */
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
    start_kept_thread("tramil-poller", "el sondeo del estado del panel",
                      "la bandeja no se pone al día, no hay avisos de las subidas y la página no "
                      "se recarga cuando cambia el panel",
                      [&registry, deps = std::move(deps), clock = std::move(clock)] {
                          // The closure owns the deps and the clock, so these references hold as
                          // long as the loop runs; the registry is only referred to and must
                          // outlive the thread.
                          poll_forever(registry, deps, clock);
                      });
}

} // namespace tramil
