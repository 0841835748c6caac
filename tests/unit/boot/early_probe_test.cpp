#include "boot/boot_controller.hpp"
#include "boot/early_probe.hpp"
#include "session/boot_status.hpp"
#include "session/shell_state.hpp"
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

// A fake application with a main window on the boot page and a Shell whose panel is on a
// loopback port that counts the probes it gets.
class EarlyProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        panel.routes().Get("/", [this](const httplib::Request&, httplib::Response& res) {
            ++probes_seen;
            res.status = 200;
        });
        port = panel.start();
        application.attach(app);
        desktop::WindowOptions options;
        options.url = "tramil://localhost/";
        app.create_window(options);
        application.register_shell(std::make_unique<Shell>(
            boot_page_url(), PanelAddress{*url::parse(panel_url())}, false));
    }
    std::string panel_url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::string shown() const { return "http://127.0.0.1:" + std::to_string(port); }
    Shell& shell() { return *application.shell(); }
    testing::FakeWindow& window() { return *app.fake_window("main"); }
    bool ready() { return shell().status().phase == BootPhase::Ready; }
    // Waits until the early probe of `href` has answered, and leaves it for the attempt.
    void wait_for_early_answer(const std::string& href) {
        std::optional<EarlyProbe> early = application.take_early_probe(href);
        ASSERT_TRUE(early);
        early->answer.wait();
        application.hand_over_early_probe(std::move(*early));
    }

    testing::LogCapture log;
    testing::ScopedEnv home{"HOME", std::nullopt};
    testing::HttpServer panel;
    std::atomic<int> probes_seen{0};
    int port = 0;
    testing::FakeApp app;
    Application application;
};

TEST_F(EarlyProbeTest, AnAnswerInHandSendsTheWindowToThePanelAtOnce) {
    start_early_probe(application, *url::parse(panel_url()),
                      [](const url::Url&) { return std::optional<std::string>{}; });
    wait_for_early_answer(panel_url());

    open_panel(application);
    // No worker and no post: the navigation was asked for before open_panel returned.
    EXPECT_TRUE(ready());
    EXPECT_EQ(window().url, panel_url());
    EXPECT_THAT(log.messages(),
                ElementsAre("panel " + shown() + ": waiting", "panel " + shown() + ": ready"));
    EXPECT_EQ(probes_seen, 0);
    // Straight from the page the window was on: never back to the boot page first.
    EXPECT_THAT(window().calls, ElementsAre("navigate " + panel_url()));
}

TEST_F(EarlyProbeTest, AWindowCreatedOnThePanelIsNotSentThereAgain) {
    start_early_probe(application, *url::parse(panel_url()),
                      [](const url::Url&) { return std::optional<std::string>{}; });
    wait_for_early_answer(panel_url());
    window().url = panel_url(); // its first page, asked for when it was made

    open_panel(application);
    EXPECT_TRUE(ready());
    EXPECT_THAT(window().calls, ::testing::IsEmpty());
    app.run_posted();
    EXPECT_THAT(window().calls, ::testing::IsEmpty());
}

TEST_F(EarlyProbeTest, TheApplicationTellsWhetherTheEarlyProbeFoundThePanelWithoutTakingIt) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::optional<EarlyAnswer> answer =
        start_early_probe(application, *url::parse(panel_url()), [released](const url::Url&) {
            released.wait();
            return std::optional<std::string>{};
        });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(application.early_probe_found_panel(panel_url())); // still on its way
    release.set_value();
    answer->wait();
    EXPECT_TRUE(application.early_probe_found_panel(panel_url()));
    EXPECT_TRUE(application.early_probe_found_panel(panel_url())); // not taken by asking
    EXPECT_FALSE(application.early_probe_found_panel("http://127.0.0.1:1/"));
    ASSERT_TRUE(application.take_early_probe(panel_url()));
    EXPECT_FALSE(application.early_probe_found_panel(panel_url()));
}

TEST_F(EarlyProbeTest, AFailedOrFaultingEarlyProbeHasNotFoundThePanel) {
    const PanelProbe probes[] = {
        [](const url::Url&) { return std::optional<std::string>("No hay nada escuchando."); },
        [](const url::Url&) -> std::optional<std::string> {
            throw std::runtime_error("probe fault");
        },
    };
    for (const PanelProbe& probe : probes) {
        std::optional<EarlyAnswer> answer =
            start_early_probe(application, *url::parse(panel_url()), probe);
        ASSERT_TRUE(answer);
        answer->wait();
        EXPECT_FALSE(application.early_probe_found_panel(panel_url()));
    }
}

TEST_F(EarlyProbeTest, AnAttemptWaitsForAnAnswerStillOnItsWay) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    start_early_probe(application, *url::parse(panel_url()), [released](const url::Url&) {
        released.wait();
        return std::optional<std::string>{};
    });
    open_panel(application);
    EXPECT_FALSE(ready());
    EXPECT_FALSE(app.run_posted_until([&] { return ready(); }, 200ms));
    release.set_value();
    ASSERT_TRUE(app.run_posted_until([&] { return window().url == panel_url(); }));
    EXPECT_TRUE(ready());
    EXPECT_EQ(probes_seen, 0); // the early answer was the attempt's first probe
}

TEST_F(EarlyProbeTest, AFailedEarlyProbeIsTheFirstFailureAndTheAttemptProbesOn) {
    start_early_probe(application, *url::parse(panel_url()), [](const url::Url&) {
        return std::optional<std::string>("No hay nada escuchando.");
    });
    wait_for_early_answer(panel_url());
    open_panel(application);
    EXPECT_FALSE(ready());
    // The second probe, after the first pause, reaches the panel, which answers.
    ASSERT_TRUE(app.run_posted_until([&] { return window().url == panel_url(); }));
    EXPECT_EQ(probes_seen, 1);
}

TEST_F(EarlyProbeTest, OnlyTheFirstAttemptForTheSameAddressTakesIt) {
    start_early_probe(application, *url::parse("http://127.0.0.1:1/"),
                      [](const url::Url&) { return std::optional<std::string>{}; });
    wait_for_early_answer("http://127.0.0.1:1/");
    EXPECT_FALSE(application.take_early_probe(panel_url()));
    ASSERT_TRUE(application.take_early_probe("http://127.0.0.1:1/"));
    EXPECT_FALSE(application.take_early_probe("http://127.0.0.1:1/"));

    open_panel(application); // probes by itself
    ASSERT_TRUE(app.run_posted_until([&] { return window().url == panel_url(); }));
    EXPECT_EQ(probes_seen, 1);
}

} // namespace
} // namespace tramil
