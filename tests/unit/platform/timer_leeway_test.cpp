/*
 * Checks, on Linux only, that a TimerLeeway changes the timer setting of the thread that makes it
 * for as long as it lives, and that nested ones give back the value before them. A second thread,
 * held by a promise, reads its own setting while the outer scope is open.
 */
#include "platform/timing/timer_leeway.hpp"

#include <future>
#include <gtest/gtest.h>

namespace tramil::timing {
namespace {

using namespace std::chrono_literals;

#if defined(__linux__)

TEST(TimerLeeway, HoldsForItsScopeOnItsThreadAloneAndThenGivesTheOldSettingBack) {
    const std::chrono::nanoseconds before = current_leeway();
    ASSERT_GT(before, 0ns);
    // If both were equal, the checks below could pass with nothing changed.
    ASSERT_NE(before, std::chrono::nanoseconds(IDLE_LEEWAY));
    // Started before the scope: a thread started inside it would take the setting along.
    std::promise<void> look;
    std::future<std::chrono::nanoseconds> other =
        std::async(std::launch::async, [asked = look.get_future()]() mutable {
            asked.wait();
            return current_leeway();
        });
    {
        TimerLeeway leeway(IDLE_LEEWAY);
        EXPECT_EQ(current_leeway(), IDLE_LEEWAY);
        look.set_value();
        EXPECT_EQ(other.get(), before) << "another thread's timers keep their precision";
        {
            TimerLeeway tighter(1ms);
            EXPECT_EQ(current_leeway(), 1ms);
        }
        EXPECT_EQ(current_leeway(), IDLE_LEEWAY);
    }
    EXPECT_EQ(current_leeway(), before);
}

#endif

} // namespace
} // namespace tramil::timing
