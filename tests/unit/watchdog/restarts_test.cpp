/*
 * Follows the restart count as it passes from one process copy to the next in an environment
 * variable. parse_restarts turns the raw text into a 32-bit number, read_restarts applies that to
 * the running process, and restart_environment builds the variable list for the next copy. The
 * table test needs no environment; the others set or unset the variable through ScopedEnv before
 * they call anything that reads it.
 */
#include "support/temp_dir.hpp"
#include "watchdog/restarts.hpp"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace tramil {
namespace {

struct RestartsCase {
    std::optional<std::string> raw;
    std::uint32_t count;
};

TEST(ParseRestarts, ReadsTrimmedDigitsWithAnOptionalPlusAndGivesZeroForAnythingElse) {
    // The literal with \xff is split in two because a hex escape takes in every hex digit that
    // follows, so an unsplit "\xff1" would be a single escape.
    const RestartsCase cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"0", 0},
        {"1", 1},
        {"2", 2},
        {"+2", 2},
        {"  2\t\n", 2},
        {"\u00a0"
         "1\u3000",
         1}, // Unicode white space is trimmed as well
        {"007", 7},
        {"4294967295", 4294967295u}, // the largest 32-bit count
        {"4294967296", 0},           // one past it
        {"99999999999999999999", 0},
        {"+", 0},
        {"-", 0},
        {"-1", 0},
        {"-0", 0},
        {"++1", 0},
        {"1 2", 0},
        {"1x", 0},
        {"0x1", 0},
        {"1.0", 0},
        {"+ 1", 0},
        {"\xff"
         "1",
         0},      // not UTF-8
        {"١", 0}, // a digit, but not an ASCII one
    };
    for (const auto& [raw, count] : cases) {
        // Unset and empty both expect 0, so the failure message names them apart; the quotes make
        // stray white space visible.
        EXPECT_EQ(parse_restarts(raw), count) << (raw ? "«" + *raw + "»" : "unset");
    }
}

TEST(ReadRestarts, ReadsTheEnvironmentAndTheNextCopyGetsItsOwn) {
    testing::ScopedEnv restarts(RESTARTS_VARIABLE, " +1 ");
    testing::ScopedEnv other("TRAMIL_PRUEBA_OTRA", "sigue");
    EXPECT_EQ(read_restarts(), 1u);

    std::vector<std::string> next = restart_environment(2);
    EXPECT_EQ(std::count(next.begin(), next.end(), "TRAMIL_RESTARTS=2"), 1);
    // The exact match above would also pass if the inherited entry were still in the list.
    // Counting by prefix shows that it was replaced.
    EXPECT_EQ(std::count_if(next.begin(), next.end(),
                            [](const std::string& v) { return v.starts_with("TRAMIL_RESTARTS="); }),
              1);
    EXPECT_EQ(std::count(next.begin(), next.end(), "TRAMIL_PRUEBA_OTRA=sigue"), 1);
    // This process's own environment stays as it was.
    EXPECT_STREQ(std::getenv(RESTARTS_VARIABLE), " +1 ");
    EXPECT_EQ(read_restarts(), 1u);
}

TEST(ReadRestarts, TheFirstRestartAddsTheVariable) {
    testing::ScopedEnv restarts(RESTARTS_VARIABLE, std::nullopt);
    std::vector<std::string> next = restart_environment(1);
    EXPECT_EQ(next.back(), "TRAMIL_RESTARTS=1");
    EXPECT_EQ(next.size(), environment().variables.size() + 1);
}

TEST(ReadRestarts, UnsetIsZero) {
    testing::ScopedEnv restarts(RESTARTS_VARIABLE, std::nullopt);
    EXPECT_EQ(read_restarts(), 0u);
}

} // namespace
} // namespace tramil
