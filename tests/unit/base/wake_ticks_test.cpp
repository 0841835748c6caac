/*
 * Checks the arithmetic that puts periodic wakes on common multiples of a period, so that separate
 * timers can fall on the same moments.
 */
#include "base/wake_ticks.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

using namespace std::chrono_literals;

WakeClock::time_point at(std::chrono::milliseconds since_epoch) {
    return WakeClock::time_point(since_epoch);
}

TEST(WakeTicks, TicksAreMultiplesOfThePeriodFromTheClocksEpoch) {
    EXPECT_EQ(tick_at_or_before(at(12'300ms), 5s), at(10s));
    EXPECT_EQ(tick_at_or_before(at(10s), 5s), at(10s));
    EXPECT_EQ(tick_after(at(10s), 5s), at(15s));
    EXPECT_EQ(tick_after(at(14'999ms), 5s), at(15s));
    EXPECT_EQ(tick_after(at(1'200ms), WAKE_TICK), at(1'500ms));
    // Before the epoch the rounding still goes down, to -5 s, where plain integer division would
    // give 0.
    EXPECT_EQ(tick_at_or_before(at(-1ms), 5s), at(-5s));
    // Every shared tick is also a wake tick.
    EXPECT_EQ(SHARED_WAKE_PERIOD % WAKE_TICK, 0ms);
}

// The end is open: 499 ms late still counts, 500 ms late does not, nor does 1 ms early.
TEST(WakeTicks, AWakeUpToOneTickLateStillCountsAsTheSharedTick) {
    EXPECT_TRUE(on_shared_tick(at(20s)));
    EXPECT_TRUE(on_shared_tick(at(20'499ms)));
    EXPECT_FALSE(on_shared_tick(at(20'500ms)));
    EXPECT_FALSE(on_shared_tick(at(19'999ms)));
}

} // namespace
} // namespace tramil
