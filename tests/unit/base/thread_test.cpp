#include "base/thread.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>

namespace tramil {
namespace {

TEST(StartThread, RunsTheBodyOnAThreadOfThatName) {
    std::promise<std::string> name;
    std::future<std::string> seen = name.get_future();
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
    ASSERT_TRUE(testing::eventually([] { return running_threads() == 0; }));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(start_thread("tramil-held", [released] { released.wait(); }));
    ASSERT_TRUE(start_thread("tramil-fault", [] { raise_fault("roto a propósito"); }));
    EXPECT_TRUE(testing::eventually([] { return running_threads() == 1; })); // the fault ended one
    release.set_value();
    EXPECT_TRUE(testing::eventually([] { return running_threads() == 0; }));
    EXPECT_EQ(log.messages().size(), 1u);
}

} // namespace
} // namespace tramil
