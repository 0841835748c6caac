/*
 * Checks the line a process writes as a signal kills it. The formatter is compared with a stamp
 * that strftime makes from the same moment and offset, then with a buffer too short for it. The
 * signal names are read from their lookup, and a death test raises a real signal in a child to see
 * the installed handler write the line and the signal still end the process.
 */
#include "base/fatal_signals.hpp"

#include <csignal>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace tramil {
namespace {

// Adds the offset in seconds to the moment and formats the sum as UTC, so the time zone of the
// machine has no say. With now 0 and offset -18000 the stamp is 1969-12-31 19:00:00.
std::string expected_line(std::time_t now, long offset, const char* name) {
    std::time_t shifted = now + offset;
    std::tm utc{};
    gmtime_r(&shifted, &utc);
    char stamp[32];
    std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
    return std::string(stamp, n) + " se cierra de golpe: señal " + name + "\n";
}

TEST(FatalSignals, TheLineCarriesTheLocalTimeAndTheSignal) {
    // Epoch, leap days, the end of a century, a negative offset across midnight, now.
    const std::time_t times[] = {0,          951782400,  951868799,
                                 4107542399, 1741943107, std::time(nullptr)};
    for (std::time_t now : times) {
        for (long offset : {0L, 3600L, -5 * 3600L, 13 * 3600L + 45 * 60}) {
            char line[FATAL_LINE_MAX];
            std::size_t n = format_fatal_line(line, sizeof line, now, offset, "SIGSEGV");
            EXPECT_EQ(std::string(line, n), expected_line(now, offset, "SIGSEGV"))
                << now << " " << offset;
        }
    }
}

// The twelve bytes are all text, with no room kept for a terminator, so the returned length is
// what bounds the line.
TEST(FatalSignals, ALineIsCutToItsBuffer) {
    char line[12];
    std::size_t n = format_fatal_line(line, sizeof line, 0, 0, "SIGABRT");
    EXPECT_EQ(std::string(line, n), "1970-01-01 0");
}

TEST(FatalSignals, EachFatalSignalHasItsName) {
    EXPECT_STREQ(fatal_signal_name(SIGSEGV), "SIGSEGV");
    EXPECT_STREQ(fatal_signal_name(SIGABRT), "SIGABRT");
    EXPECT_STREQ(fatal_signal_name(SIGBUS), "SIGBUS");
    EXPECT_STREQ(fatal_signal_name(SIGFPE), "SIGFPE");
    EXPECT_STREQ(fatal_signal_name(SIGILL), "SIGILL");
    EXPECT_EQ(fatal_signal_name(SIGTERM), nullptr);
}

TEST(FatalSignalsDeathTest, TheLastLineNamesTheSignalBeforeTheProcessDies) {
    EXPECT_EXIT(
        {
            install_fatal_signal_lines();
            std::raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "\\[tramil\\] se cierra de golpe: señal SIGFPE");
}

} // namespace
} // namespace tramil
