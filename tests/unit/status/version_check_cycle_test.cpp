/*
 * Runs the panel version check against a real loopback HTTP server and a fake window, and watches
 * three results: reloads of the window, the tray's version text and the log lines. Each test sets
 * what the server reports with serve() and what the page reports with show_page(), then calls
 * cycle(), which runs the check and then the work it posted to the backend. The fixture starts
 * with a stale page, so a cycle with nothing else changed ends in a reload. The fake reload leaves
 * the page's answer as it was, so the page stays stale until a test changes it.
 */
#include "base/identity.hpp"
#include "panel/page_identity.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "status/version_check_cycle.hpp"
#include "support/fake_desktop.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace tramil {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A panel on loopback whose api/version the test sets, a fake main window showing it whose page
// answers the health script as the test says, and the tray's version item.
class VersionCheckCycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler shares record, status and version_requests with the test body, so both sides
        // take the mutex for them.
        panel.routes().Get("/api/version", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            ++version_requests;
            res.status = status;
            res.set_content(record, "application/json");
        });
        // The port is known only once the server runs, and the boot state, the window's address
        // and the page's answers are all built from panel_url, so this comes before them.
        int port = panel.start();
        panel_url = "http://127.0.0.1:" + std::to_string(port) + "/";
        registry.attach(backend);
        registry.register_boot_state(std::make_unique<BootState>(
            boot_page_url(), PanelAddress{*url::parse(panel_url)}, false));
        registry.register_tray_items();
        // The tray items must be registered before the version item can be filled. The fixture
        // keeps its own shared pointer to the item to read the text back.
        registry.tray_version()->fill(version_item);
        set_phase(*registry.boot_state(), BootPhase::Ready);
        desktop::WindowOptions options;
        options.url = panel_url;
        window = static_cast<testing::FakeWindow*>(backend.create_window(options));
        // page_answer and identity_answer are read at each call, so a later show_page() takes
        // effect without a new evaluator. Only the health script raises hold_calls; a script that
        // is neither of the two gets an error.
        window->evaluator = [this](const std::string& script) {
            if (script == HEALTH_SCRIPT) {
                ++hold_calls;
                return Result<std::string>(page_answer);
            }
            if (script == IDENTITY_SCRIPT) {
                return Result<std::string>(identity_answer.value_or(without_hold(page_answer)));
            }
            return Result<std::string>(Error{ErrorKind::Other, "unexpected script"});
        };
        // The server and the page differ in code, version and run, which makes the page stale by
        // default.
        serve(R"({"code":"new","version":"2.0","run":"r1"})");
        show_page("old", "1.0", "r0");
    }

    void serve(std::string body, int new_status = 200) {
        std::lock_guard lock(mutex);
        record = std::move(body);
        status = new_status;
    }
    int requests() {
        std::lock_guard lock(mutex);
        return version_requests;
    }
    // The answer is a six-element array in the order href, ready state, code, version, run, hold.
    // A null or empty hold lets a reload go ahead, while a text such as "subiendo" delays it and
    // appears in the log as the reason.
    void show_page(json code, json version, json run, json hold = nullptr,
                   std::string ready = "complete", std::optional<std::string> href = {}) {
        page_answer =
            json::array({href.value_or(panel_url), ready, code, version, run, hold}).dump();
    }

    // The page's answer to the identity script: its health answer with a null hold.
    static std::string without_hold(const std::string& answer) {
        // With exceptions turned off, bad JSON gives a discarded value that is not an array. Such
        // text, and arrays of another length, go back unchanged so that malformed answers reach
        // the check as the test wrote them.
        json parsed = json::parse(answer, nullptr, false);
        if (!parsed.is_array() || parsed.size() != 6) {
            return answer;
        }
        parsed[5] = nullptr;
        return parsed.dump();
    }

    // The check only posts its window work, so without run_posted() a reload would never show up
    // in window->calls.
    void cycle() {
        run_version_check(registry, state);
        backend.run_posted();
    }
    long reloads() const {
        return std::count(window->calls.begin(), window->calls.end(), "reload");
    }
    long evaluations() const {
        return std::count_if(window->calls.begin(), window->calls.end(),
                             [](const std::string& call) { return call.starts_with("evaluate "); });
    }
    // Needs at least one message in the log, which SetUp provides by setting the Ready phase.
    std::vector<std::string> lines_after_start() {
        std::vector<std::string> all = log.messages();
        return {all.begin() + 1, all.end()}; // the first is the ready phase line
    }

    // Declared first, so it is destroyed last and outlives the backend and the registry. The
    // registry in turn is declared after the backend it is attached to, and goes before it.
    testing::LogCapture log;
    testing::HttpServer panel;
    std::mutex mutex;
    std::string record;
    int status = 200;
    int version_requests = 0;
    std::string panel_url;
    testing::FakeBackend backend;
    Registry registry;
    std::shared_ptr<testing::FakeMenuItem> version_item =
        std::make_shared<testing::FakeMenuItem>("Versión del panel: …");
    testing::FakeWindow* window = nullptr;
    std::string page_answer;                    // to the health script, which calls the hold
    std::optional<std::string> identity_answer; // when it differs from page_answer's
    int hold_calls = 0;
    // Shared by all cycle() calls of one test, so what one cycle records is there for the next.
    VersionCheckState state;
};

// The tray shows 1.0, the version of the page on screen, and not the 2.0 that the server reports.
TEST_F(VersionCheckCycleTest, AStalePageIsReloadedAndTheTrayShowsItsVersion) {
    cycle();
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(version_item->text(), "Versión del panel: 1.0 · app: " + std::string(VERSION));
    EXPECT_THAT(lines_after_start(),
                ElementsAre("página: recargada porque el panel cambió (de 1.0 (old) a 2.0 (new))"));
    EXPECT_EQ(reloads(), 1);
}

// With no version in the record, the log names the code by its first eight characters:
// 0123456789abcdef becomes 01234567.
TEST_F(VersionCheckCycleTest, APageWithoutMetaTagsShowsTheOldVersionLine) {
    serve(R"({"code":"0123456789abcdef"})");
    show_page(nullptr, nullptr, nullptr);
    cycle();
    EXPECT_EQ(version_item->text(), "Versión del panel: antigua · app: " + std::string(VERSION));
    EXPECT_THAT(lines_after_start(),
                ElementsAre("página: recargada porque el panel cambió (de una versión antigua a "
                            "código 01234567)"));
}

// The record may also be an array. Here code and version match the page and only the run differs,
// r9 against r0, which picks the restart wording.
TEST_F(VersionCheckCycleTest, TheSameCodeOnANewRunIsARestartedServer) {
    serve(R"(["old","1.0","r9",true])");
    cycle();
    EXPECT_THAT(lines_after_start(),
                ElementsAre("página: recargada porque el panel volvió a arrancar (1.0 (old))"));
    EXPECT_EQ(reloads(), 1);
}

// The page stays stale through all six rounds. The first three reload and log a line each, the
// fourth logs that it gives up, and the last two add nothing, hence three reloads and four lines.
// The tray text is still kept up to date.
TEST_F(VersionCheckCycleTest, TheHookKeepsItsSeriesAcrossCycles) {
    std::function<void(Registry&)> check = make_version_check();
    for (int i = 0; i < 6; ++i) {
        check(registry);
        backend.run_posted();
    }
    EXPECT_EQ(reloads(), 3);
    std::vector<std::string> lines = lines_after_start();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], give_up_reloading_line());
    EXPECT_EQ(version_item->text(), "Versión del panel: 1.0 · app: " + std::string(VERSION));
}

// Rounds 0 and 1 are reported lost and do not count, so three more reloads fit before the check
// gives up: 2 + 3 = 5 in eight rounds.
TEST_F(VersionCheckCycleTest, AReloadThatTheWindowLostIsNotCounted) {
    std::function<void(Registry&)> check = make_version_check();
    for (int i = 0; i < 8; ++i) {
        check(registry);
        backend.run_posted();
        if (i < 2) {
            registry.boot_state()->series.load_lost(); // the reload landed on an error page
        }
    }
    EXPECT_EQ(reloads(), 5);
    EXPECT_EQ(lines_after_start().back(), give_up_reloading_line());
}

// While the window loads, neither script is run, so even the tray text keeps its initial value.
TEST_F(VersionCheckCycleTest, AWindowWhoseLoadIsUnderWayIsLeftAlone) {
    window->loading = true;
    cycle();
    cycle();
    EXPECT_EQ(evaluations(), 0);
    EXPECT_EQ(reloads(), 0);
    EXPECT_EQ(version_item->text(), "Versión del panel: …");
    window->loading = false;
    cycle();
    EXPECT_EQ(reloads(), 1);
}

TEST_F(VersionCheckCycleTest, WithoutAServerRecordOnlyTheTrayLineIsSet) {
    // Three ways to have no usable record: an error status with a good body, a body that is not
    // JSON, and an object without a code.
    const std::pair<std::string, int> answers[] = {
        {R"({"code":"new"})", 500}, {"not json", 200}, {R"({"version":"2.0"})", 200}};
    for (const auto& [body, answer_status] : answers) {
        serve(body, answer_status);
        // Cleared each round, so that a text left by the previous answer cannot satisfy the check
        // below.
        version_item->set_text("");
        cycle();
        EXPECT_EQ(version_item->text(), "Versión del panel: 1.0 · app: " + std::string(VERSION))
            << body;
    }
    EXPECT_THAT(lines_after_start(), IsEmpty());
    EXPECT_EQ(reloads(), 0);
}

// Two held cycles log the pending reload once, not twice. The empty hold then lets the third cycle
// reload.
TEST_F(VersionCheckCycleTest, AHeldPageWaitsForTheNextCycleAfterTheHoldIsReleased) {
    show_page("old", "1.0", "r0", "subiendo");
    cycle();
    cycle();
    EXPECT_EQ(reloads(), 0);
    show_page("old", "1.0", "r0", "");
    cycle();
    EXPECT_EQ(reloads(), 1);
    EXPECT_THAT(lines_after_start(),
                ElementsAre("página: se recargará porque el panel cambió (de 1.0 (old) a 2.0 "
                            "(new)), en cuanto se pueda: subiendo",
                            "página: recargada porque el panel cambió (de 1.0 (old) a 2.0 (new))"));
}

// Same course as a page hold, but the reason in the log comes from the window's open dialog, as
// the page itself reports no hold.
TEST_F(VersionCheckCycleTest, AnOpenDialogHoldsTheReloadUntilItIsAnswered) {
    window->dialog_open = true;
    cycle();
    cycle();
    EXPECT_EQ(reloads(), 0);
    window->dialog_open = false;
    cycle();
    EXPECT_EQ(reloads(), 1);
    EXPECT_THAT(lines_after_start(),
                ElementsAre("página: se recargará porque el panel cambió (de 1.0 (old) a 2.0 "
                            "(new)), en cuanto se pueda: la página espera respuesta en un diálogo",
                            "página: recargada porque el panel cambió (de 1.0 (old) a 2.0 (new))"));
}

TEST_F(VersionCheckCycleTest, ADialogOpenedBeforeTheReloadRunsKeepsThePage) {
    // The two halves of cycle() are called separately to open the dialog between them. No dialog
    // was open when the check ran, yet the posted work must still not reload.
    run_version_check(registry, state);
    window->dialog_open = true; // between the decision and the main thread's turn
    backend.run_posted();
    EXPECT_EQ(reloads(), 0);
}

TEST_F(VersionCheckCycleTest, ALoadingPageGetsTheTrayLineButNoReload) {
    show_page("old", "1.0", "r0", nullptr, "interactive");
    cycle();
    EXPECT_EQ(version_item->text(), "Versión del panel: 1.0 · app: " + std::string(VERSION));
    EXPECT_EQ(reloads(), 0);
}

// The cheaper identity question comes first, and the health script, which calls the page's hold,
// runs only for a fully loaded page that differs from the server's record.
TEST_F(VersionCheckCycleTest, ThePageIsAskedForItsHoldOnlyWhenItIsStale) {
    struct Case {
        const char* what;
        std::string record;
        std::string ready;
        int hold_calls;
    };
    const Case cases[] = {
        {"the server's own page", R"({"code":"old","version":"1.0","run":"r0"})", "complete", 0},
        {"no server record", "not json", "complete", 0},
        {"a page still loading", R"({"code":"new","run":"r1"})", "interactive", 0},
        {"a stale page", R"({"code":"new","run":"r1"})", "complete", 1},
    };
    for (const Case& c : cases) {
        serve(c.record);
        // The hold keeps the one stale case from reloading, so reloads() stays 0 over the whole
        // table and a single pending line is logged.
        show_page("old", "1.0", "r0", "subiendo", c.ready);
        version_item->set_text("");
        // The evaluator adds to the fixture's counter, so it starts again from zero for each case.
        // The expected number is c.hold_calls.
        hold_calls = 0;
        cycle();
        EXPECT_EQ(hold_calls, c.hold_calls) << c.what;
        EXPECT_EQ(version_item->text(), "Versión del panel: 1.0 · app: " + std::string(VERSION))
            << c.what;
    }
    EXPECT_EQ(reloads(), 0);
    EXPECT_THAT(lines_after_start(),
                ElementsAre("página: se recargará porque el panel cambió (de 1.0 (old) a código "
                            "new), en cuanto se pueda: subiendo"));
}

// The second answer matches the server's record, so there is no reload although the first one was
// stale. The tray text comes from the second answer too, 2.0 and not 1.0.
TEST_F(VersionCheckCycleTest, TheDecisionIsTakenOnTheAnswerThatCarriesTheHold) {
    // Stale when first asked; by the time its hold is asked the page is the server's new one.
    identity_answer = json::array({panel_url, "complete", "old", "1.0", "r0", nullptr}).dump();
    show_page("new", "2.0", "r1", "");
    cycle();
    EXPECT_EQ(hold_calls, 1);
    EXPECT_EQ(reloads(), 0);
    EXPECT_THAT(lines_after_start(), IsEmpty());
    EXPECT_EQ(version_item->text(), "Versión del panel: 2.0 · app: " + std::string(VERSION));
}

// Outside Ready the check stops before it asks the server or the window. Only the Error phase is
// given a message.
TEST_F(VersionCheckCycleTest, NothingHappensUnlessThePhaseIsReady) {
    for (BootPhase phase : {BootPhase::Waiting, BootPhase::Starting, BootPhase::Error}) {
        set_phase(*registry.boot_state(), phase,
                  phase == BootPhase::Error ? std::optional<std::string>("mal") : std::nullopt);
        cycle();
    }
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(evaluations(), 0);
    EXPECT_EQ(version_item->text(), "Versión del panel: …");
}

TEST_F(VersionCheckCycleTest, AWindowThatDoesNotShowThePanelIsNotAsked) {
    window->url = "tramil://localhost/";
    cycle();
    EXPECT_EQ(evaluations(), 0);
    EXPECT_EQ(reloads(), 0);
    EXPECT_EQ(version_item->text(), "Versión del panel: …");
}

TEST_F(VersionCheckCycleTest, AnswersFromElsewhereOrOfAnotherShapeAreDropped) {
    // In turn: another port, an href that is no URL, an array one element short, and JSON that is
    // no array. None of them may touch the tray text, the log or the page.
    const std::string other_answers[] = {
        json::array({"http://127.0.0.1:1/", "complete", "old", "1.0", "r0", nullptr}).dump(),
        json::array({"no es una url", "complete", "old", "1.0", "r0", nullptr}).dump(),
        json::array({panel_url, "complete", "old", "1.0", "r0"}).dump(),
        "null",
    };
    for (const std::string& answer : other_answers) {
        page_answer = answer;
        cycle();
    }
    // The fixture's evaluator answers both known scripts with success, so a failing script needs
    // an evaluator of its own.
    window->evaluator = [](const std::string&) {
        return Result<std::string>(Error{ErrorKind::Other, "threw"});
    };
    cycle();
    EXPECT_EQ(reloads(), 0);
    EXPECT_EQ(version_item->text(), "Versión del panel: …");
    EXPECT_THAT(lines_after_start(), IsEmpty());
}

TEST_F(VersionCheckCycleTest, AnInvalidPanelAddressChecksNothing) {
    // BootState takes the panel address when it is built, so a rejected address needs a second
    // registry on the same backend.
    Registry other;
    other.attach(backend);
    other.register_boot_state(std::make_unique<BootState>(
        boot_page_url(), PanelAddress{rejection("PANEL_URL no vale")}, false));
    VersionCheckState other_state;
    run_version_check(other, other_state);
    backend.run_posted();
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(evaluations(), 0);
}

} // namespace
} // namespace tramil
