/*
 * Checks threads that are started and left to run, with no handle to join. The tests therefore
 * learn what happened through promises, the captured log and the process-wide count of running
 * bodies. A plain thread ends at its first fault; a kept one runs its body once more, and a second
 * fault stops it for good with a line that says what no longer works.
 */
#include "base/thread.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

namespace tramil {
namespace {

TEST(StartThread, RunsTheBodyOnAThreadOfThatName) {
    std::promise<std::string> name;
    std::future<std::string> seen = name.get_future();
    // The promise is captured by reference, so the test has to wait for the thread before its
    // locals go away.
    ASSERT_TRUE(start_thread("tramil-un-nombre-largo", [&name] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name.set_value(buffer);
    }));
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(seen.get(), "tramil-un-nombr"); // the system keeps 15 bytes
}

TEST(StartThread, AFaultInTheBodyEndsOnlyThatThreadAndIsLogged) {
    testing::LogCapture log;
    std::promise<void> after;
    std::future<void> done = after.get_future();
    ASSERT_TRUE(start_thread("tramil-fault", [] { raise_fault("roto a propósito"); }));
    // Started after the faulting thread, to show that the process goes on and can still start
    // others.
    ASSERT_TRUE(start_thread("tramil-after", [&after] { after.set_value(); }));
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The fault's line, waited for so that it cannot land in another test's log.
    EXPECT_TRUE(testing::eventually([&log] {
        return std::ranges::any_of(log.messages(), [](const std::string& line) {
            return line.starts_with("fallo interno: ") && line.ends_with("roto a propósito");
        });
    }));
}

TEST(StartThread, CountsTheThreadsStillRunningTheirBody) {
    testing::LogCapture log;
    // The count covers threads of earlier tests too, so it must fall to zero before it says
    // anything about this one.
    ASSERT_TRUE(testing::eventually([] { return running_threads() == 0; }));
    std::promise<void> release;
    // The held thread takes its own copy of the shared future, so it does not depend on this
    // variable.
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(start_thread("tramil-held", [released] { released.wait(); }));
    ASSERT_TRUE(start_thread("tramil-fault", [] { raise_fault("roto a propósito"); }));
    EXPECT_TRUE(testing::eventually([] { return running_threads() == 1; })); // the fault ended one
    release.set_value();
    EXPECT_TRUE(testing::eventually([] { return running_threads() == 0; }));
    // Reading the log here relies on a faulting thread being counted out only once its line is
    // logged.
    EXPECT_EQ(log.messages().size(), 1u);
}

// The body faults on the runs in `faults` (1-based) and returns normally on the others.
struct KeptCase {
    const char* name;
    std::vector<int> faults;
    // How often the body is started in all: once, and once more after a first fault.
    int runs;
    std::vector<std::string> lines; // after the fault lines
};

TEST(StartKeptThread, AFaultStartsTheBodyOnceMoreAndASecondOneSaysWhatIsGone) {
    const KeptCase cases[] = {
        {"no fault", {}, 1, {}},
        {"one fault", {1}, 2, {"el sondeo vuelve a empezar tras un fallo interno"}},
        {"two faults",
         {1, 2},
         2,
         {"el sondeo vuelve a empezar tras un fallo interno",
          "el sondeo se para tras otro fallo interno; hasta que se abra Tramil de nuevo, la "
          "bandeja no se pone al día"}},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        ASSERT_TRUE(testing::eventually([] { return running_threads() == 0; }));
        // Shared and atomic because the body runs on another thread, perhaps twice, while the test
        // reads the number here.
        auto runs = std::make_shared<std::atomic<int>>(0);
        ASSERT_TRUE(start_kept_thread("tramil-kept", "el sondeo", "la bandeja no se pone al día",
                                      [runs, faults = c.faults] {
                                          // Gives 1 on the first run. In the "one fault" case run
                                          // 1 raises and run 2 returns, which makes two runs and
                                          // one restart line.
                                          int run = ++*runs;
                                          if (std::ranges::count(faults, run) > 0) {
                                              raise_fault("roto a propósito");
                                          }
                                      }));
        // Zero has to mean that no further run is coming, so the count must not drop to it between
        // a fault and the restart.
        ASSERT_TRUE(testing::eventually([] { return running_threads() == 0; }));
        EXPECT_EQ(runs->load(), c.runs);
        std::vector<std::string> said;
        for (const std::string& line : log.messages()) {
            if (!line.starts_with("fallo interno: ")) {
                said.push_back(line);
            }
        }
        EXPECT_EQ(said, c.lines);
        // The fault lines left out above are counted here: with two faults, two of them and two
        // notices make four messages.
        EXPECT_EQ(log.messages().size(), c.lines.size() + c.faults.size());
    }
}

} // namespace
} // namespace tramil
