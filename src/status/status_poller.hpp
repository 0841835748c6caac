// The status poller thread: started once at set-up, it runs a cycle, waits, and starts over for
// the life of the process.
#pragma once

#include "status/poller_cycle.hpp"
#include "status/poller_pacing.hpp"

namespace tramil {

class Registry;

// Starts the detached poller thread; the first cycle runs once the first open attempt has left
// the waiting phase. A thread that cannot start is
// an internal fault. A fault inside the thread ends only that thread.
void start_status_poller(Registry& registry, PollerDeps deps = {},
                         PollerClock clock = PollerClock::steady());

} // namespace tramil
