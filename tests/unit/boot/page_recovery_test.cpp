/*
 * Checks what happens when a page is lost after the panel has answered: a load fails, does not
 * commit in time or returns an HTTP error, or the web process ends. The recovery functions are
 * called directly with made-up failures and times, so no server, worker or clock is involved. Each
 * one picks between reloading, returning to the boot page with an error, and doing nothing. Lost
 * loads are counted in the BootState's series, which sets how long the next load may take and ends
 * when the panel commits a page.
 */
#include "boot/page_recovery.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "support/fake_desktop.hpp"
#include "support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tramil {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string PANEL = "http://127.0.0.1:4000/";
// The form used in messages, without the final slash that PANEL has.
const std::string SHOWN = "http://127.0.0.1:4000";
const std::string BOOT = "tramil://localhost/";

TEST(WebProcessEnds, ThreeWithinAMinuteGiveUp) {
    // An end counts while it is less than 60 s old. In the last row, the end at 0 s no longer
    // counts at 100 s, but at 109 s the one at 50 s is 59 s old, so 50, 100 and 109 make three.
    // The third row shows that further ends keep giving up.
    struct Case {
        std::vector<std::chrono::seconds> at;
        std::vector<bool> gives_up;
    } cases[] = {
        {{0s, 30s, 59s}, {false, false, true}},
        {{0s, 30s, 60s}, {false, false, false}}, // the first is a minute old
        {{0s, 1s, 2s, 3s}, {false, false, true, true}},
        {{0s, 50s, 100s, 109s}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        WebProcessEnds ends;
        // Times are passed in, so the table needs no waiting. They must be noted in ascending
        // order, as they would happen.
        WebProcessEnds::Clock::time_point origin{};
        std::vector<bool> seen;
        for (std::chrono::seconds at : c.at) {
            seen.push_back(ends.note(origin + at));
        }
        EXPECT_EQ(seen, c.gives_up);
    }
}

class PageRecoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registry.attach(backend);
        desktop::WindowOptions options;
        options.url = PANEL;
        backend.create_window(options);
        registry.register_boot_state(
            std::make_unique<BootState>(boot_page_url(), PanelAddress{*url::parse(PANEL)}, false));
        // Only the number matters, as no worker runs: a test sees 5 if the recovery cancelled
        // attempt 4, and 4 if it left it alone.
        boot_state().open_attempts = 4; // an attempt is under way
    }
    BootState& boot_state() { return *registry.boot_state(); }
    testing::FakeWindow& window() { return *backend.fake_window("main"); }

    testing::LogCapture log;
    testing::FakeBackend backend;
    Registry registry;
};

// The failed address has a path of its own, "canales"; it belongs to the panel because the origin
// is the same.
TEST_F(PageRecoveryTest, AFailedLoadOfThePanelGoesToTheErrorViewAndStopsTheAttempts) {
    recover_from_failed_load(registry, PANEL + "canales",
                             {desktop::LoadFailure::Kind::Failed, "Connection refused"});
    EXPECT_THAT(window().calls, ElementsAre("navigate " + BOOT));
    std::string reason = "El panel responde en " + SHOWN + ", pero su página no se pudo cargar.";
    EXPECT_THAT(log.messages(),
                ElementsAre("página: no se pudo cargar " + PANEL + "canales: Connection refused",
                            "panel " + SHOWN + ": error: " + reason));
    EXPECT_EQ(boot_state().status().phase, BootPhase::Error);
    EXPECT_EQ(boot_state().status().reason, reason);
    // The attempt that was running can no longer set its phase or move the window.
    EXPECT_EQ(boot_state().open_attempts.load(), 5u);
    // The last argument is the number of the attempt that speaks. The counter is at 5, so a phase
    // from attempt 4 is dropped and the error stays.
    set_phase(boot_state(), BootPhase::Ready, std::nullopt, 4);
    EXPECT_EQ(boot_state().status().phase, BootPhase::Error);
}

TEST_F(PageRecoveryTest, ALoadThatDidNotCommitInTimeSaysSo) {
    // No waiting time is given here, and the texts then say 10 s.
    recover_from_failed_load(registry, PANEL, {desktop::LoadFailure::Kind::NotCommitted, {}});
    EXPECT_THAT(window().calls, ElementsAre("navigate " + BOOT));
    EXPECT_THAT(log.messages(),
                ElementsAre("página: " + PANEL + " no llegó en 10 s; se deja de esperar",
                            "panel " + SHOWN + ": error: El panel responde en " + SHOWN +
                                ", pero su página no llegó en 10 s."));
}

// The limit is 10 s doubled once per lost load and capped: 10, 20, 40, then 40 again. The row with
// 1000 losses makes sure that the doubling cannot overflow.
TEST(CommitLimit, DoublesWithEachLostLoadOfASeriesUpToFortySeconds) {
    struct Case {
        unsigned lost;
        std::chrono::seconds limit;
    } cases[] = {{0, 10s}, {1, 20s}, {2, 40s}, {3, 40s}, {1000, 40s}};
    for (const Case& c : cases) {
        EXPECT_EQ(commit_limit_after(c.lost), c.limit) << c.lost;
    }
}

TEST_F(PageRecoveryTest, EachLostLoadOfASeriesGivesTheNextOnesLongerUntilThePanelCommits) {
    using Kind = desktop::LoadFailure::Kind;
    window().commit_limit = 10s;
    // The third field is how long the load was waited for and the fourth the HTTP status, 0 when
    // there was none.
    recover_from_failed_load(registry, PANEL, {Kind::NotCommitted, {}, 10s, 0});
    EXPECT_EQ(window().commit_limit, 20s);
    recover_from_failed_load(registry, PANEL, {Kind::NotCommitted, {}, 20s, 0});
    EXPECT_EQ(window().commit_limit, 40s);
    // A load that failed outright counts as lost too, but the limit is already at its cap.
    recover_from_failed_load(registry, PANEL, {Kind::Failed, "Connection reset", {}, 0});
    EXPECT_EQ(window().commit_limit, 40s);
    EXPECT_EQ(boot_state().series.lost_in_series(), 3u);
    // The line and the reason say how long the load was waited for.
    EXPECT_EQ(log.messages()[2], "página: " + PANEL + " no llegó en 20 s; se deja de esperar");
    // Each recovery logs two lines, so indexes 2 and 3 belong to the second one, which had waited
    // 20 s.
    EXPECT_EQ(log.messages()[3], "panel " + SHOWN + ": error: El panel responde en " + SHOWN +
                                     ", pero su página no llegó en 20 s.");
    // The boot page committing ends nothing; the panel committing ends the series.
    note_committed_page(registry, BOOT);
    EXPECT_EQ(window().commit_limit, 40s);
    note_committed_page(registry, PANEL + "canales");
    EXPECT_EQ(window().commit_limit, 10s);
    EXPECT_EQ(boot_state().series.lost_in_series(), 0u);
    // The total survives the end of the series; only the series count goes back to 0.
    EXPECT_EQ(boot_state().series.lost_ever(), 3u);
    recover_from_failed_load(registry, PANEL, {Kind::NotCommitted, {}, 10s, 0});
    EXPECT_EQ(window().commit_limit, 20s) << "a new series starts from the first step";
}

TEST_F(PageRecoveryTest, AnErrorAnswerOfThePanelGoesToTheErrorViewWithItsStatus) {
    recover_from_failed_load(registry, PANEL,
                             {desktop::LoadFailure::Kind::HttpError, "HTTP 500", {}, 500});
    EXPECT_THAT(window().calls, ElementsAre("navigate " + BOOT));
    std::string reason = "El panel responde en " + SHOWN + ", pero su página da error (HTTP 500).";
    EXPECT_THAT(log.messages(), ElementsAre("página: " + PANEL + " dio error (HTTP 500)",
                                            "panel " + SHOWN + ": error: " + reason));
    EXPECT_EQ(boot_state().status().reason, reason);
    EXPECT_EQ(boot_state().series.lost_in_series(), 1u);
}

// The boot page is the place errors are shown, so its loss is no panel error: it is requested
// again, and the phase and counter are left alone.
TEST_F(PageRecoveryTest, ABootPageThatDidNotComeIsAskedForAgain) {
    recover_from_failed_load(registry, BOOT + "index.html",
                             {desktop::LoadFailure::Kind::NotCommitted, {}});
    EXPECT_THAT(window().calls, ElementsAre("navigate " + BOOT));
    EXPECT_THAT(log.messages(),
                ElementsAre("página: la pantalla de carga no llegó en 10 s; se pide otra vez"));
    EXPECT_EQ(boot_state().open_attempts.load(), 4u) << "the attempt under way goes on";
}

TEST_F(PageRecoveryTest, LoadsOfOtherOriginsAreLeftAlone) {
    // A different port or scheme is enough to make it another origin. The boot page is in the list
    // with kind Failed; it is asked for again only when it did not commit.
    for (const char* url : {"tramil://localhost/index.html", "http://127.0.0.1:4001/",
                            "https://127.0.0.1:4000/", "about:blank", ""}) {
        recover_from_failed_load(registry, url, {desktop::LoadFailure::Kind::Failed, "x"});
    }
    EXPECT_THAT(window().calls, IsEmpty());
    EXPECT_THAT(log.messages(), IsEmpty());
    EXPECT_EQ(boot_state().open_attempts.load(), 4u);
}

TEST_F(PageRecoveryTest, AnEndedWebProcessIsReplacedUntilTheThirdEndInAMinute) {
    WebProcessEnds ends;
    WebProcessEnds::Clock::time_point origin{};
    recover_from_web_process_end(registry, ends, desktop::WebProcessEnd::Crashed, origin);
    recover_from_web_process_end(registry, ends, desktop::WebProcessEnd::OutOfMemory, origin + 20s);
    EXPECT_THAT(window().calls, ElementsAre("reload", "reload"));
    // The ends at 0, 20 and 40 s fall within one minute, so the third goes to the error view
    // instead of reloading. The reason names the cause of this last end, not of the earlier ones.
    recover_from_web_process_end(registry, ends, desktop::WebProcessEnd::Crashed, origin + 40s);
    EXPECT_THAT(window().calls, ElementsAre("reload", "reload", "navigate " + BOOT));
    std::string reason = "La página del panel se cerró 3 veces en un minuto (se cerró de golpe).";
    EXPECT_THAT(log.messages(),
                ElementsAre("página: el proceso web terminó (se cerró de golpe); se recarga",
                            "página: el proceso web terminó (se quedó sin memoria); se recarga",
                            "página: el proceso web terminó (se cerró de golpe), 3 veces en un "
                            "minuto; se vuelve a la pantalla de carga",
                            "panel " + SHOWN + ": error: " + reason));
    EXPECT_EQ(boot_state().status().reason, reason);
}

TEST_F(PageRecoveryTest, AWindowWithNoPageAtAllIsSentToTheBootPage) {
    WebProcessEnds ends;
    // With an empty address there is nothing to reload, so even the first end leads to the boot
    // page. It is not a give-up: no error line follows in the log.
    window().url.clear();
    recover_from_web_process_end(registry, ends, desktop::WebProcessEnd::Ended, {});
    EXPECT_THAT(window().calls, ElementsAre("navigate " + BOOT));
    EXPECT_THAT(log.messages(),
                ElementsAre("página: el proceso web terminó (lo cerró la app); se recarga"));
}

} // namespace
} // namespace tramil
