/*
 * Runs attempts to open the panel against a fake window, loopback ports and a scripted launchctl,
 * then checks the phase, the log, the window's navigations and the launchd calls they leave.
 * Probing goes on after open_panel returns, and its results arrive as posted work, which the test
 * thread has to run through run_posted or run_posted_until before they can be checked. SetUp makes
 * the window but no BootState, so a test registers one before it opens or reloads anything. port_
 * ties the registered address to the texts expected in the log.
 */
#include "base/thread.hpp"
#include "boot/boot_controller.hpp"
#include "boot/page_recovery.hpp"
#include "platform/tools.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "support/eventually.hpp"
#include "support/fake_desktop.hpp"
#include "support/files.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace tramil {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// A fake application with a main window on the boot page, a registered BootState whose panel lives
// on a loopback port, and a recording launchctl in the helper folder.
class BootControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tools::set_helper_folder(helpers.path());
        std::filesystem::path launchctl = helpers / "launchctl";
        // The script writes each argument on its own line and appends, so a second call would show
        // up after the first instead of replacing it. Exit code 0 makes the request count as
        // accepted.
        testing::write_file(launchctl, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" +
                                           (helpers / "launchctl.calls").string() + "\"\nexit 0\n");
        std::filesystem::permissions(launchctl, std::filesystem::perms::owner_all);
        home = std::make_unique<testing::ScopedEnv>("HOME", std::nullopt);
        registry.attach(backend);
        desktop::WindowOptions options;
        options.url = "tramil://localhost/";
        backend.create_window(options);
    }
    // The helper folder is set outside the fixture's members, so it would otherwise still point at
    // this test's temporary folder in the next test.
    void TearDown() override { tools::set_helper_folder(std::nullopt); }

    // shown() reads port_ and not this argument, so a test that compares log lines or reasons sets
    // port_ first and passes the same value here.
    void register_panel(int port, bool is_default) {
        PanelAddress address{*url::parse("http://127.0.0.1:" + std::to_string(port) + "/")};
        registry.register_boot_state(
            std::make_unique<BootState>(boot_page_url(), address, is_default));
        // With this false, a panel that answers is parked in panel_waiting and the window stays
        // put until note_loaded_page reports the boot page.
        boot_state().boot_page_loaded = true; // the boot page shows
    }
    // Dereferences the registered state, so register_panel or register_boot_state must have run
    // before this or phase_is is called.
    BootState& boot_state() { return *registry.boot_state(); }
    // The panel's origin without the final slash, as log lines and reasons print it; window
    // addresses carry the slash.
    std::string shown() const { return "http://127.0.0.1:" + std::to_string(port_); }

    bool phase_is(BootPhase phase) { return boot_state().status().phase == phase; }
    // The script creates this file on its first run, so the tests read an empty string as "launchd
    // was not asked".
    std::string launchctl_calls() const { return testing::read_file(helpers / "launchctl.calls"); }
    testing::FakeWindow& window() { return *backend.fake_window("main"); }

    // Members are destroyed in reverse order: the registry goes before the backend attached to it,
    // and the log capture goes last.
    testing::LogCapture log;
    testing::TempDir helpers;
    std::unique_ptr<testing::ScopedEnv> home;
    testing::FakeBackend backend;
    Registry registry;
    int port_ = 0;
};

// The panel is the default one, so launchd could be asked; the empty call list shows that a first
// probe that succeeds never gets that far.
TEST_F(BootControllerTest, ThePanelUpSendsTheWindowToItAfterTheFirstProbe) {
    testing::HttpServer panel;
    panel.routes().Get("/",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    port_ = panel.start();
    register_panel(port_, true);

    open_panel(registry);
    ASSERT_TRUE(backend.run_posted_until([&] { return window().url == panel.url("/"); }));
    EXPECT_TRUE(phase_is(BootPhase::Ready));
    EXPECT_THAT(log.messages(),
                ElementsAre("panel " + shown() + ": waiting", "panel " + shown() + ": ready"));
    EXPECT_EQ(launchctl_calls(), "");
}

TEST_F(BootControllerTest, ThePanelIsAskedForOnlyOnceTheBootPageHasLoaded) {
    testing::HttpServer panel;
    panel.routes().Get("/",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    port_ = panel.start();
    register_panel(port_, true);
    boot_state().boot_page_loaded = false; // still on its way, as at start-up

    open_panel(registry);
    ASSERT_TRUE(backend.run_posted_until([&] { return phase_is(BootPhase::Ready); }));
    // Ready is set whether or not the window may move, so whatever is still queued is run before
    // the unchanged address is taken as proof of waiting.
    backend.run_posted();
    EXPECT_EQ(window().url, "tramil://localhost/") << "the window waits for the boot page";
    EXPECT_EQ(boot_state().panel_waiting, panel.url("/"));
    // Another page loading changes nothing; the boot page's load sends it.
    note_loaded_page(registry, "http://127.0.0.1:1/");
    backend.run_posted();
    EXPECT_EQ(window().url, "tramil://localhost/");
    // The path differs from the address the window was opened with, yet this still counts as the
    // boot page.
    note_loaded_page(registry, "tramil://localhost/index.html");
    backend.run_posted();
    EXPECT_EQ(window().url, panel.url("/"));
    EXPECT_THAT(window().calls, ElementsAre("navigate " + panel.url("/")));
    // Later attempts find the boot page shown and go straight on.
    EXPECT_TRUE(boot_state().panel_waiting.empty());
}

TEST_F(BootControllerTest, ANewAttemptForgetsThePanelAnOlderOneLeftWaiting) {
    port_ = testing::closed_port();
    register_panel(port_, false);
    boot_state().boot_page_loaded = false;
    // Stands for a panel that answered an earlier attempt before the boot page had loaded.
    boot_state().panel_waiting = "http://127.0.0.1:1/";
    open_panel(registry);
    EXPECT_TRUE(boot_state().panel_waiting.empty());
    ASSERT_TRUE(backend.run_posted_until([&] { return phase_is(BootPhase::Error); }));
    // Had the old address survived, this load would send the window to port 1 although the newer
    // attempt ended in error.
    note_loaded_page(registry, "tramil://localhost/");
    backend.run_posted();
    EXPECT_EQ(window().url, "tramil://localhost/");
}

// The order of the waits matters. The port stays closed until the launchctl call is on record; a
// server bound earlier could answer the first pass, and launchd would not be asked at all.
TEST_F(BootControllerTest, ASilentDefaultPanelIsStartedThroughLaunchd) {
    testing::HttpServer panel;
    panel.routes().Get("/",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    port_ = testing::closed_port();
    register_panel(port_, true);

    open_panel(registry);
    ASSERT_TRUE(backend.run_posted_until([&] { return phase_is(BootPhase::Starting); }));
    // launchd "starts" the panel: it comes up on the same port during the second pass.
    ASSERT_TRUE(backend.run_posted_until([&] { return !launchctl_calls().empty(); }));
    ASSERT_TRUE(panel.routes().bind_to_port("127.0.0.1", port_));
    // listen_after_bind blocks until stop is called, so the server needs a thread of its own while
    // this one runs posted work.
    std::thread serve([&] { panel.routes().listen_after_bind(); });
    // The result is kept and asserted only after the join: a failing ASSERT returns at once, and
    // destroying a thread that is still joinable ends the whole test program.
    bool ready = backend.run_posted_until([&] { return phase_is(BootPhase::Ready); });
    panel.routes().stop();
    serve.join();

    ASSERT_TRUE(ready);
    // For user id 501 the file holds "kickstart" and "gui/501/es.tramil.tramil.ui", one per line,
    // which also proves there was a single call.
    EXPECT_EQ(launchctl_calls(),
              "kickstart\ngui/" + std::to_string(::getuid()) + "/es.tramil.tramil.ui\n");
    EXPECT_THAT(log.messages(),
                ElementsAre("panel " + shown() + ": waiting", "panel " + shown() + ": starting",
                            "panel " + shown() + ": ready"));
}

TEST_F(BootControllerTest, LaunchdIsNotAskedAgainInOneErrorSeries) {
    port_ = testing::closed_port();
    register_panel(port_, true);
    // Asked already in this series, or the panel's page was lost (so the panel runs).
    for (int series = 0; series < 2; ++series) {
        // Starts a fresh series, so the second round depends on load_lost alone and not on the
        // claim made in the first.
        boot_state().series.panel_shown();
        if (series == 0) {
            // The first claim in a series succeeds and uses up the permission, so the attempt
            // below finds it gone.
            EXPECT_TRUE(boot_state().series.claim_launchd());
        } else {
            boot_state().series.load_lost();
        }
        // The log keeps growing over both rounds. Each round adds two lines, so the second starts
        // at index 2 and compares only its own.
        std::size_t start = log.messages().size();
        open_panel(registry);
        ASSERT_TRUE(backend.run_posted_until([&] { return phase_is(BootPhase::Error); }));
        std::string reason = "No hay nada escuchando en " + shown() + " (conexión rechazada).";
        std::vector<std::string> lines = log.messages();
        EXPECT_THAT(std::vector<std::string>(lines.begin() + static_cast<long>(start), lines.end()),
                    ElementsAre("panel " + shown() + ": waiting",
                                "panel " + shown() + ": error: " + reason))
            << series;
    }
    EXPECT_EQ(launchctl_calls(), "");
}

// Same closed port as in the launchd test, but the address is not the default, so the attempt goes
// from waiting to error with no starting phase between.
TEST_F(BootControllerTest, AnotherOriginWithNothingListeningEndsInErrorWithoutLaunchd) {
    port_ = testing::closed_port();
    register_panel(port_, false);

    open_panel(registry);
    ASSERT_TRUE(backend.run_posted_until([&] { return phase_is(BootPhase::Error); }));
    std::string reason = "No hay nada escuchando en " + shown() + " (conexión rechazada).";
    EXPECT_EQ(boot_state().status().reason, reason);
    EXPECT_THAT(log.messages(), ElementsAre("panel " + shown() + ": waiting",
                                            "panel " + shown() + ": error: " + reason));
    EXPECT_EQ(launchctl_calls(), "");
    EXPECT_EQ(window().url, "tramil://localhost/");
}

TEST_F(BootControllerTest, OnlyTheNewestOfTwoQuickAttemptsLeavesATrace) {
    port_ = testing::closed_port();
    register_panel(port_, false);

    open_panel(registry);
    open_panel(registry);
    // Each call raises the counter, and only work carrying the newest number, here 2, may still
    // change the phase.
    EXPECT_EQ(boot_state().open_attempts.load(), 2u);
    ASSERT_TRUE(backend.run_posted_until([&] { return phase_is(BootPhase::Error); }));
    // The first worker, superseded, ends as well, and leaves nothing to post.
    ASSERT_TRUE(testing::eventually([] { return running_threads() == 0; }));
    // Run once more after both workers have ended, so that a late error from the first would be in
    // the log by now; checking earlier could miss it.
    backend.run_posted();
    std::string waiting = "panel " + shown() + ": waiting";
    auto lines = log.messages();
    EXPECT_THAT(lines, ElementsAre(waiting, waiting,
                                   "panel " + shown() + ": error: No hay nada escuchando en " +
                                       shown() + " (conexión rechazada)."));
}

TEST_F(BootControllerTest, AnInvalidAddressFailsAtOnceWithItsMessage) {
    ResolvedPanel invalid = resolve_panel_address("https://localhost:3460");
    registry.register_boot_state(
        std::make_unique<BootState>(boot_page_url(), invalid.address, false));

    open_panel(registry);
    // Checked with no posted work run in between: an address that cannot be used is refused inside
    // open_panel itself, without a probe or a navigation.
    EXPECT_TRUE(phase_is(BootPhase::Error));
    EXPECT_EQ(boot_state().status().reason, *invalid.address.message());
    EXPECT_EQ(window().calls, std::vector<std::string>{});
}

TEST_F(BootControllerTest, WithoutAWindowAnAttemptOnlyMovesTheCounter) {
    // The fixture's own backend already has a window, so this case needs a second backend and
    // registry.
    testing::FakeBackend windowless;
    Registry bare;
    bare.attach(windowless);
    bare.register_boot_state(std::make_unique<BootState>(
        boot_page_url(), PanelAddress{*url::parse("http://127.0.0.1:1/")}, false));
    open_panel(bare);
    EXPECT_EQ(bare.boot_state()->open_attempts.load(), 1u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(BootControllerTest, AWindowOnAnotherPageIsSentBackToTheBootPageFirst) {
    port_ = testing::closed_port();
    register_panel(port_, false);
    window().url = "http://127.0.0.1:" + std::to_string(port_) + "/videos";

    open_panel(registry);
    // Checked before any posted work is run, so the navigation is made by open_panel itself and
    // does not wait for a probe.
    EXPECT_THAT(window().calls, Contains("navigate tramil://localhost/"));
    ASSERT_TRUE(backend.run_posted_until([&] { return phase_is(BootPhase::Error); }));
}

// Scheme, host and port must all match, while path and query are ignored. The host is compared as
// text, so localhost is not taken for 127.0.0.1. Nothing is probed, so port 4000 need not be open.
TEST_F(BootControllerTest, PanelWindowIsTheWindowOnlyWhileItShowsThePanel) {
    register_panel(4000, false);
    struct Case {
        std::string url;
        bool shows_panel;
    } cases[] = {
        {"http://127.0.0.1:4000/", true},  {"http://127.0.0.1:4000/cola?x=1", true},
        {"http://127.0.0.1:4001/", false}, {"http://localhost:4000/", false},
        {"tramil://localhost/", false},    {"", false},
    };
    for (const auto& c : cases) {
        window().url = c.url;
        EXPECT_EQ(panel_window(registry) != nullptr, c.shows_panel) << c.url;
    }
}

TEST_F(BootControllerTest, ReloadWithThePanelDownSendsTheWindowBackToTheBootPage) {
    port_ = testing::closed_port();
    register_panel(port_, false);
    window().url = "http://127.0.0.1:" + std::to_string(port_) + "/";

    // The reload runs on another thread because this one has to run the work it posts. As above,
    // the thread is joined before anything is asserted.
    std::thread reload([&] { reload_or_reopen(registry); });
    bool back = backend.run_posted_until([&] { return window().url == "tramil://localhost/"; });
    reload.join();
    ASSERT_TRUE(back);
    EXPECT_THAT(window().calls, Not(Contains("reload")));
    // Going back also starts a new attempt, which is followed to its end here.
    ASSERT_TRUE(backend.run_posted_until([&] { return phase_is(BootPhase::Error); }));
}

TEST_F(BootControllerTest, ReloadWithThePanelUpReloadsThePage) {
    testing::HttpServer panel;
    panel.routes().Get("/",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    port_ = panel.start();
    register_panel(port_, false);
    window().url = panel.url("/cola");

    std::thread reload([&] { reload_or_reopen(registry); });
    // A reload leaves the address as it was, so the recorded calls are searched instead of the
    // URL.
    bool reloaded = backend.run_posted_until([&] {
        return std::find(window().calls.begin(), window().calls.end(), "reload") !=
               window().calls.end();
    });
    reload.join();
    EXPECT_TRUE(reloaded);
    // A panel that answers is reloaded in place; no opening attempt is counted.
    EXPECT_EQ(boot_state().open_attempts.load(), 0u);
}

} // namespace
} // namespace tramil
