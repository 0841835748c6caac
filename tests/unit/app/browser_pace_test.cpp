#include "app/browser_pace.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

using Clock = BrowserPace::Clock;
using std::chrono::milliseconds;

TEST(BrowserPace, TheSameAddressAtMostOnceASecond) {
    BrowserPace pace;
    Clock::time_point start{};
    EXPECT_TRUE(pace.admit("https://example.com/a", start));
    EXPECT_FALSE(pace.admit("https://example.com/a", start + milliseconds(999)));
    EXPECT_TRUE(pace.admit("https://example.com/b", start + milliseconds(999)));
    EXPECT_TRUE(pace.admit("https://example.com/a", start + milliseconds(1000)));
    EXPECT_EQ(pace.take_left_out(), 1U);
    EXPECT_EQ(pace.take_left_out(), 0U);
}

TEST(BrowserPace, FiveAtOnceThenOneASecond) {
    BrowserPace pace;
    Clock::time_point start{};
    struct Step {
        int at_ms;
        bool admitted;
    } steps[] = {{0, true},     {1, true},    {2, true},    {3, true},     {4, true},
                 {5, false},    {900, false}, {1004, true}, {1005, false}, {2010, true},
                 {9000, true},  {9001, true}, {9002, true}, {9003, true},  {9004, true},
                 {9005, false}, {60000, true}};
    int i = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(pace.admit("https://example.com/" + std::to_string(i++),
                             start + milliseconds(step.at_ms)),
                  step.admitted)
            << step.at_ms << " ms";
    }
    EXPECT_EQ(pace.take_left_out(), 4U);
}

TEST(BrowserPace, APersonClickingThroughLinksNeverMeetsTheLimit) {
    BrowserPace pace;
    Clock::time_point start{};
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(
            pace.admit("https://example.com/" + std::to_string(i), start + milliseconds(1100 * i)))
            << i;
    }
    EXPECT_EQ(pace.take_left_out(), 0U);
}

TEST(BrowserPace, ALeftOutAddressDoesNotCountAgainstTheLimits) {
    BrowserPace pace;
    Clock::time_point start{};
    EXPECT_TRUE(pace.admit("https://example.com/", start));
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(pace.admit("https://example.com/", start + milliseconds(i)));
    }
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(
            pace.admit("https://example.com/" + std::to_string(i), start + milliseconds(50)))
            << i;
    }
    EXPECT_EQ(pace.take_left_out(), 40U);
}

TEST(BrowserPace, TheLineSaysHowManyAndTheLimits) {
    EXPECT_EQ(left_out_line(1), "al navegador: 1 dirección no se abrió (como mucho 5 seguidas y "
                                "luego una por segundo, y la misma una vez por segundo)");
    EXPECT_EQ(left_out_line(35), "al navegador: 35 direcciones no se abrieron (como mucho 5 "
                                 "seguidas y luego una por segundo, y la misma una vez por "
                                 "segundo)");
}

} // namespace
} // namespace tramil
