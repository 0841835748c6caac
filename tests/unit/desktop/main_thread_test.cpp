#include "base/log.hpp"
#include "desktop/main_thread.hpp"
#include "support/fake_desktop.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace tramil {
namespace {

using tramil::testing::FakeBackend;

TEST(MainThreadRule, HoldsOnTheMainThread) {
    EXPECT_TRUE(on_main_thread());
    EXPECT_NO_THROW(assert_main_thread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = on_main_thread(); }).join();
    EXPECT_FALSE(elsewhere);
}

// Whatever the build: the call is refused before it does anything, and the thread's guard
// writes the fault with the operation's name.
TEST(MainThreadRule, AWindowUsedFromAnotherThreadIsAFaultThatNamesTheOperation) {
    testing::TempDir dir;
    ASSERT_TRUE(log::open_in(dir.path()).ok());
    FakeBackend backend;
    desktop::WindowOptions options;
    options.label = desktop::MAIN_WINDOW;
    backend.create_window(options);
    desktop::Window* window = backend.window(desktop::MAIN_WINDOW);
    ASSERT_NE(window, nullptr);
    bool after = false;
    ::testing::internal::CaptureStderr();
    std::thread([&] {
        guarded([&] {
            window->navigate("http://localhost:3460/");
            after = true;
        });
    }).join();
    ::testing::internal::GetCapturedStderr();
    log::close();

    EXPECT_FALSE(after);
    EXPECT_TRUE(backend.fake_window(desktop::MAIN_WINDOW)->calls.empty());
    std::string content = testing::read_file(dir / "tramil.log");
    EXPECT_NE(content.find(" fallo interno: "), std::string::npos) << content;
    EXPECT_NE(content.find("navigate"), std::string::npos) << content;
    EXPECT_NE(content.find("was called off the main thread"), std::string::npos) << content;
}

} // namespace
} // namespace tramil
