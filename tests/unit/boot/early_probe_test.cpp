#include "boot/boot_controller.hpp"
#include "boot/early_probe.hpp"
#include "boot/page_recovery.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "support/eventually.hpp"
#include "support/fake_desktop.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <atomic>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace tramil {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A fake application with a main window on the boot page and a BootState whose panel is on a
// loopback port that counts the probes it gets.
class EarlyProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        panel.routes().Get("/", [this](const httplib::Request&, httplib::Response& res) {
            ++probes_seen;
            res.status = 200;
        });
        port = panel.start();
        registry.attach(backend);
        desktop::WindowOptions options;
        options.url = "tramil://localhost/";
        backend.create_window(options);
        registry.register_boot_state(std::make_unique<BootState>(
            boot_page_url(), PanelAddress{*url::parse(panel_url())}, false));
        registry.boot_state()->boot_page_loaded = true; // the boot page shows
    }
    std::string panel_url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::string shown() const { return "http://127.0.0.1:" + std::to_string(port); }
    BootState& boot_state() { return *registry.boot_state(); }
    testing::FakeWindow& window() { return *backend.fake_window("main"); }
    bool ready() { return boot_state().status().phase == BootPhase::Ready; }
    // Waits until the early probe of `href` has answered, and leaves it for the attempt.
    void wait_for_early_answer(const std::string& href) {
        std::optional<EarlyProbe> early = registry.take_early_probe(href);
        ASSERT_TRUE(early);
        early->answer.wait();
        registry.hand_over_early_probe(std::move(*early));
    }

    testing::LogCapture log;
    testing::ScopedEnv home{"HOME", std::nullopt};
    testing::HttpServer panel;
    std::atomic<int> probes_seen{0};
    int port = 0;
    testing::FakeBackend backend;
    Registry registry;
};

TEST_F(EarlyProbeTest, AnAnswerInHandOpensThePanelThroughTheBootPageWithoutProbingAgain) {
    start_early_probe(registry, *url::parse(panel_url()),
                      [](const url::Url&) { return Result<void>(); });
    wait_for_early_answer(panel_url());
    window().url = "about:blank"; // its first page is still on its way

    open_panel(registry);
    ASSERT_TRUE(backend.run_posted_until([&] { return ready(); }));
    backend.run_posted();
    EXPECT_EQ(window().url, "tramil://localhost/") << "the panel waits for the boot page";
    note_loaded_page(registry, "tramil://localhost/");
    ASSERT_TRUE(testing::eventually([&] {
        backend.run_posted();
        return window().url == panel_url();
    }));
    EXPECT_THAT(log.messages(),
                ElementsAre("panel " + shown() + ": waiting", "panel " + shown() + ": ready"));
    EXPECT_EQ(probes_seen, 0);
    // Every start shows the boot page first, whose error view and retries stand behind the panel.
    EXPECT_THAT(window().calls,
                ElementsAre("navigate tramil://localhost/", "navigate " + panel_url()));
}

TEST_F(EarlyProbeTest, AnAttemptWaitsForAnAnswerStillOnItsWay) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    start_early_probe(registry, *url::parse(panel_url()), [released](const url::Url&) {
        released.wait();
        return Result<void>();
    });
    open_panel(registry);
    EXPECT_FALSE(ready());
    EXPECT_FALSE(backend.run_posted_until([&] { return ready(); }, 200ms));
    release.set_value();
    ASSERT_TRUE(backend.run_posted_until([&] { return window().url == panel_url(); }));
    EXPECT_TRUE(ready());
    EXPECT_EQ(probes_seen, 0); // the early answer was the attempt's first probe
}

TEST_F(EarlyProbeTest, AFailedEarlyProbeIsTheFirstFailureAndTheAttemptProbesOn) {
    start_early_probe(registry, *url::parse(panel_url()), [](const url::Url&) {
        return Result<void>(Error{ErrorKind::Refused, "No hay nada escuchando."});
    });
    wait_for_early_answer(panel_url());
    open_panel(registry);
    EXPECT_FALSE(ready());
    // The second probe, after the first pause, reaches the panel, which answers.
    ASSERT_TRUE(backend.run_posted_until([&] { return window().url == panel_url(); }));
    EXPECT_EQ(probes_seen, 1);
}

TEST_F(EarlyProbeTest, OnlyTheFirstAttemptForTheSameAddressTakesIt) {
    start_early_probe(registry, *url::parse("http://127.0.0.1:1/"),
                      [](const url::Url&) { return Result<void>(); });
    wait_for_early_answer("http://127.0.0.1:1/");
    EXPECT_FALSE(registry.take_early_probe(panel_url()));
    ASSERT_TRUE(registry.take_early_probe("http://127.0.0.1:1/"));
    EXPECT_FALSE(registry.take_early_probe("http://127.0.0.1:1/"));

    open_panel(registry); // probes by itself
    ASSERT_TRUE(backend.run_posted_until([&] { return window().url == panel_url(); }));
    EXPECT_EQ(probes_seen, 1);
}

} // namespace
} // namespace tramil
