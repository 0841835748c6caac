/*
 * Rounds instants to a grid of multiples of a period, which must not be zero.
 */
#include "base/wake_ticks.hpp"

namespace tramil {

WakeClock::time_point tick_at_or_before(WakeClock::time_point t, std::chrono::milliseconds period) {
    auto since = t.time_since_epoch();
    auto ticks = since / period;
    // Division truncates toward zero: -1 ms over 500 ms gives 0, lowered to -1 for the tick at
    // -500 ms.
    if (since < WakeClock::duration::zero() && since % period != WakeClock::duration::zero()) {
        --ticks;
    }
    return WakeClock::time_point(std::chrono::duration_cast<WakeClock::duration>(period * ticks));
}

WakeClock::time_point tick_after(WakeClock::time_point t, std::chrono::milliseconds period) {
    return tick_at_or_before(t, period) + period;
}

bool on_shared_tick(WakeClock::time_point t) {
    return t - tick_at_or_before(t, SHARED_WAKE_PERIOD) < WAKE_TICK;
}

} // namespace tramil
