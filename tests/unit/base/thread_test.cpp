#include "base/thread.hpp"
#include "support/log_capture.hpp"

#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>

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
    auto logged = [&log] {
        for (const std::string& line : log.messages()) {
            if (line.starts_with("fallo interno: ") && line.ends_with("roto a propósito")) {
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < 1000 && !logged(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(logged());
}

} // namespace
} // namespace tramil
