// Instants on a fixed grid of the monotonic clock at which the background threads wake. The paint
// watchdog looks at every SHARED_WAKE_PERIOD tick and the status poller checks the boot phase on
// every WAKE_TICK and starts its cycles on SHARED_WAKE_PERIOD ticks, so a poll falls into the
// same wake-up of the process as a look instead of one of its own.
#pragma once

#include <chrono>

namespace tramil {

using WakeClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds WAKE_TICK{500};
inline constexpr std::chrono::milliseconds SHARED_WAKE_PERIOD{5000};

// The last multiple of `period` (counted from the clock's epoch) at or before `t`.
WakeClock::time_point tick_at_or_before(WakeClock::time_point t, std::chrono::milliseconds period);

// The first multiple of `period` strictly after `t`.
WakeClock::time_point tick_after(WakeClock::time_point t, std::chrono::milliseconds period);

// Whether `t` lies within one WAKE_TICK after a multiple of SHARED_WAKE_PERIOD: a thread woken
// late by a busy machine still counts as woken on that tick.
bool on_shared_tick(WakeClock::time_point t);

} // namespace tramil
