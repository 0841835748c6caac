/*
 * Checks how a boot phase is stored, logged and written as JSON. The tests drive a BootState
 * through set_phase() or replace_status(), then read it back with status() and compare the
 * captured log lines. Two of them run a writer thread against a reader, to pin that the log line
 * comes before the visible status and that a status is read whole. Attempt numbers decide whether
 * a late write still counts.
 */
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "support/boot_state_for.hpp"
#include "support/fake_desktop.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tramil {
namespace {

using ::testing::ElementsAre;
using tramil::testing::boot_state_for;
using tramil::testing::LogCapture;
using tramil::testing::ScopedEnv;

TEST(BootPhase, NamesAreTheFixedStrings) {
    EXPECT_EQ(phase_name(BootPhase::Waiting), "waiting");
    EXPECT_EQ(phase_name(BootPhase::Starting), "starting");
    EXPECT_EQ(phase_name(BootPhase::Ready), "ready");
    EXPECT_EQ(phase_name(BootPhase::Error), "error");
}

TEST(SetPhase, LogsTheShortOrTheLongFormAndReplacesTheStatus) {
    LogCapture log;
    BootState boot_state = boot_state_for(std::nullopt);

    set_phase(boot_state, BootPhase::Waiting);
    BootStatus waiting = boot_state.status();
    EXPECT_EQ(waiting.phase, BootPhase::Waiting);
    EXPECT_EQ(waiting.url, "http://localhost:3460");
    EXPECT_EQ(waiting.reason, std::nullopt);

    set_phase(boot_state, BootPhase::Error, "El panel no responde.");
    BootStatus failed = boot_state.status();
    EXPECT_EQ(failed.phase, BootPhase::Error);
    EXPECT_EQ(failed.reason, "El panel no responde.");
    // An error alone does not set this flag; the address here is valid. The test with an invalid
    // address expects true.
    EXPECT_FALSE(failed.refused);

    // No reason is passed, so the one left by the error has to disappear: the status is replaced
    // as a whole, not merged.
    set_phase(boot_state, BootPhase::Ready);
    EXPECT_EQ(boot_state.status().reason, std::nullopt);

    EXPECT_THAT(log.messages(),
                ElementsAre("panel http://localhost:3460: waiting",
                            "panel http://localhost:3460: error: El panel no responde.",
                            "panel http://localhost:3460: ready"));
}

TEST(SetPhase, APhaseOfAnOlderAttemptThanTheLastWriterIsDropped) {
    LogCapture log;
    BootState boot_state = boot_state_for(std::nullopt);

    set_phase(boot_state, BootPhase::Waiting, std::nullopt, 2);
    // Attempt 3 writes twice in a row, so an equal number is accepted and only a lower one is
    // dropped.
    set_phase(boot_state, BootPhase::Waiting, std::nullopt, 3);
    set_phase(boot_state, BootPhase::Ready, std::nullopt, 3);
    // Attempt 2 comes late, on a slow thread: it changes nothing and says nothing.
    set_phase(boot_state, BootPhase::Error, "El panel no responde.", 2);
    EXPECT_EQ(boot_state.status().phase, BootPhase::Ready);
    EXPECT_EQ(boot_state.status().reason, std::nullopt);
    // A newer attempt writes again.
    set_phase(boot_state, BootPhase::Waiting, std::nullopt, 4);
    EXPECT_EQ(boot_state.status().phase, BootPhase::Waiting);

    const std::string waiting = "panel http://localhost:3460: waiting";
    // Four lines for the accepted writes of attempts 2, 3, 3 and 4; the late error of attempt 2
    // leaves none.
    EXPECT_THAT(log.messages(),
                ElementsAre(waiting, waiting, "panel http://localhost:3460: ready", waiting));
}

TEST(SetPhase, WhoeverSeesAPhaseFindsItsLineLoggedAlready) {
    LogCapture log;
    BootState boot_state = boot_state_for(std::nullopt);
    set_phase(boot_state, BootPhase::Waiting);
    const std::string line = "panel http://localhost:3460: error: El panel no responde.";

    // Standard error becomes a full pipe: the copy of the next line there holds set_phase up in
    // the middle of logging it, until the pipe is read.
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    // The non-blocking writes go on until the pipe takes no more and write() returns -1. Blocking
    // mode is then restored, so that the next writer waits for room instead of failing.
    while (::write(pipe_fds[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe_fds[1], F_SETFL, 0);
    // Kept to put standard error back once both threads have ended. No ASSERT may come between the
    // redirection and that point, as leaving early would skip the joins and the restore.
    int saved_stderr = ::dup(STDERR_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);

    std::thread writer([&] { set_phase(boot_state, BootPhase::Error, "El panel no responde."); });
    std::atomic<bool> seen{false};
    // A plain bool is enough: the reader thread writes it and the test reads it only after join().
    bool logged_when_seen = false;
    std::thread reader([&] {
        while (boot_state.status().phase != BootPhase::Error) {
            std::this_thread::yield();
        }
        std::vector<std::string> lines = log.messages();
        logged_when_seen = std::find(lines.begin(), lines.end(), line) != lines.end();
        seen = true;
    });
    // A reader that may see the phase while its line is held up sees it at once; give it a
    // moment to, then let the line through.
    for (int i = 0; i < 100 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string drained(1 << 16, '\0');
    // This must come before the joins: the writer is stuck until the pipe has room, and the reader
    // loops until the writer has published the error.
    ssize_t got = ::read(pipe_fds[0], drained.data(), drained.size());
    writer.join();
    reader.join();
    ::dup2(saved_stderr, STDERR_FILENO);
    ::close(saved_stderr);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);

    EXPECT_GT(got, 0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(logged_when_seen) << "the status showed the phase before the log had its line";
}

TEST(SetPhase, AnInvalidAddressShowsTheRawValueReadAgain) {
    LogCapture log;
    const std::string raw = "  https://localhost:3460 ";
    ScopedEnv env("PANEL_URL", raw);
    BootState boot_state = boot_state_for(raw);
    // The message is dereferenced next, so a valid address has to end the test here.
    ASSERT_FALSE(boot_state.panel_address.valid());

    set_phase(boot_state, BootPhase::Error, *boot_state.panel_address.message());

    // The raw value keeps its outer spaces in the status and in the log prefix, while the message
    // quotes it trimmed.
    EXPECT_EQ(boot_state.status().url, raw);
    EXPECT_TRUE(boot_state.status().refused);
    EXPECT_THAT(log.messages(), ElementsAre("panel " + raw +
                                            ": error: PANEL_URL («https://localhost:3460») no es "
                                            "válida: tiene que empezar por http://. Solo se "
                                            "admite una dirección como http://localhost:3460."));
}

TEST(BootStatusJson, HasPhaseUrlReasonAndRefusedInThisOrder) {
    struct Case {
        BootStatus status;
        // Compared as text, so the key order counts too. A missing reason becomes null but an
        // empty one stays ""; quotes and line breaks are escaped, and « is left as it is.
        std::string json;
    } cases[] = {
        {{BootPhase::Waiting, "http://localhost:3460", std::nullopt},
         R"({"phase":"waiting","url":"http://localhost:3460","reason":null,"refused":false})"},
        {{BootPhase::Starting, "http://127.0.0.1:4000", std::nullopt},
         R"({"phase":"starting","url":"http://127.0.0.1:4000","reason":null,"refused":false})"},
        {{BootPhase::Error, " x\"y ", "No «responde»\n."},
         R"({"phase":"error","url":" x\"y ","reason":"No «responde»\n.","refused":false})"},
        {{BootPhase::Error, "", ""}, R"({"phase":"error","url":"","reason":"","refused":false})"},
        {{BootPhase::Error, "https://x", "No vale.", true},
         R"({"phase":"error","url":"https://x","reason":"No vale.","refused":true})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boot_status_json(c.status), c.json);
    }
}

// The writer switches between an error with url "u7" and reason "r7" and a ready status without a
// reason, for i from 0 to 1999, while this thread checks what it reads.
TEST(BootStatus, ReadersNeverSeeHalfAChange) {
    BootState boot_state = boot_state_for(std::nullopt);
    set_phase(boot_state, BootPhase::Waiting);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            boot_state.replace_status(
                {BootPhase::Error, "u" + std::to_string(i), "r" + std::to_string(i)}, 0);
            boot_state.replace_status({BootPhase::Ready, "u" + std::to_string(i), std::nullopt}, 0);
        }
        stop = true;
    });
    int torn = 0;
    while (!stop) {
        BootStatus seen = boot_state.status();
        // Dropping the first letter leaves the round number, so "u7" with "r7" fits, while "u7"
        // with "r6" is a mix of two writes.
        bool error_with_reason = seen.phase == BootPhase::Error && seen.reason &&
                                 seen.reason->substr(1) == seen.url.substr(1);
        // Also accepts the initial waiting status, which the reader may get before the first
        // write.
        bool other_without = seen.phase != BootPhase::Error && !seen.reason;
        torn += (error_with_reason || other_without) ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace tramil
