/*
 * Checks the shared registry and the small helpers around it against a fake desktop backend. The
 * registry starts empty, takes its boot state and tray items once, and then hands out what it
 * holds. The other tests cover bringing the main window forward, an early probe that ends without
 * an answer, and a tray holder that shares its item.
 */
#include "base/fault.hpp"
#include "base/log.hpp"
#include "shared/registry.hpp"
#include "support/fake_desktop.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace tramil {
namespace {

using ::testing::ElementsAre;
using tramil::testing::FakeBackend;
using tramil::testing::FakeMenuItem;

desktop::WindowOptions labelled(const std::string& label) {
    desktop::WindowOptions options;
    options.label = label;
    return options;
}

TEST(ShowMainWindow, ShowsRestoresAndFocusesInThisOrder) {
    FakeBackend backend;
    // Created first, so that code taking the first window instead of the one labelled "main" would
    // fail.
    backend.create_window(labelled("otra"));
    backend.create_window(labelled("main"));
    backend.fake_window("main")->visible = false;

    show_main_window(backend);

    EXPECT_THAT(backend.fake_window("main")->calls, ElementsAre("show", "unminimize", "focus"));
    EXPECT_TRUE(backend.fake_window("main")->visible);
    EXPECT_TRUE(backend.fake_window("otra")->calls.empty());
}

TEST(ShowMainWindow, WithoutAMainWindowDoesNothing) {
    FakeBackend backend;
    backend.create_window(labelled("otra"));
    show_main_window(backend);
    EXPECT_TRUE(backend.fake_window("otra")->calls.empty());
}

TEST(Registry, FindsNothingBeforeRegistrationAndRefusesASecondOne) {
    Registry registry;
    EXPECT_EQ(registry.boot_state(), nullptr);
    EXPECT_EQ(registry.tray_line(), nullptr);
    EXPECT_EQ(registry.tray_version(), nullptr);
    // The other getters return pointers and can answer null; this one returns a reference, so it
    // throws instead.
    EXPECT_THROW(registry.backend(), InternalFault);

    ResolvedPanel panel = resolve_panel_address(std::nullopt);
    registry.register_boot_state(std::make_unique<BootState>(boot_page_url(), panel.address, true));
    registry.register_tray_items();
    FakeBackend backend;
    registry.attach(backend);

    ASSERT_NE(registry.boot_state(), nullptr);
    EXPECT_EQ(registry.boot_state()->open_attempts.load(), 0u);
    EXPECT_EQ(registry.boot_state()->status().phase, BootPhase::Waiting);
    // The url is empty at first, although the state was built with a resolved address.
    EXPECT_EQ(registry.boot_state()->status().url, "");
    EXPECT_EQ(&registry.backend(), &backend);
    ASSERT_NE(registry.tray_line(), nullptr);
    // Registration creates the tray holders only; they stay without an item until one is filled
    // in.
    EXPECT_EQ(registry.tray_line()->item(), nullptr);
    EXPECT_EQ(registry.tray_version()->item(), nullptr);

    EXPECT_THROW(registry.register_boot_state(
                     std::make_unique<BootState>(boot_page_url(), panel.address, true)),
                 InternalFault);
    EXPECT_THROW(registry.register_tray_items(), InternalFault);
}

TEST(EarlyAnswer, AProbeThatFaultedIsNoAnswerAndItsFaultIsLogged) {
    testing::TempDir dir;
    ASSERT_TRUE(log::open_in(dir.path()).ok());
    // The optional lets the test destroy the promise at a chosen moment. A promise destroyed
    // without a value leaves a broken_promise error in its future, which is the fault
    // early_answer() meets.
    std::optional<std::promise<ProbeAnswer>> probe(std::in_place);
    EarlyProbe early{"http://localhost:3460/", probe->get_future().share()};
    probe.reset(); // the probe's thread ended without an answer
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(early_answer(early));
    ::testing::internal::GetCapturedStderr();
    // The log is closed before its file is read back.
    log::close();
    std::string content = testing::read_file(dir / "tramil.log");
    EXPECT_NE(content.find(" fallo interno: "), std::string::npos) << content;
    EXPECT_NE(content.find("registry.cpp:"), std::string::npos) << content;
}

TEST(TrayItemHolder, HandsOutTheItemItHolds) {
    TrayLine line;
    auto item = std::make_shared<FakeMenuItem>("Sin datos");
    line.fill(item);
    ASSERT_EQ(line.item(), item);
    // The text is changed through the holder and read from the original pointer, which shows that
    // both refer to one item.
    line.item()->set_text("3 vídeos");
    EXPECT_EQ(item->text(), "3 vídeos");
}

} // namespace
} // namespace tramil
