/*
 * Runs the status poller's cycle and its pauses under test. In the fixture-based cycle tests a
 * case sets the panel's answer, calls cycle(), and compares what reached the tray item, the
 * notifications and the log. The cycle runs on the test's own thread, and its work for the main
 * thread stays queued until the fake backend runs it. PollerState lives in the fixture, so what
 * one cycle remembers decides what the next one says. The timing tests mostly replace the clock
 * with one that moves only when the poller waits, and the malformed-input tests replace the fetch,
 * so that thousands of documents need no HTTP.
 */
#include "base/thread.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "status/poller_cycle.hpp"
#include "status/poller_pacing.hpp"
#include "status/tray_line.hpp"
#include "support/fake_desktop.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tramil {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// These are two different outcomes: the first text means no usable answer came, the second that an
// answer came whose document could not be read.
const std::string NO_CONNECTION = "Sin conexión con el panel";
const std::string UNREADABLE = "El panel responde, pero no se entiende su estado";

// The tray's summary item, remembering every text it was given.
class RecordingItem : public desktop::MenuItemHandle {
  public:
    void set_text(const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    // Returns a copy, so a test can compare the texts without holding the lock.
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// A state document with one channel whose one video carries the given (network, state, error)
// entries, titled "Mi vídeo".
std::string document(const std::vector<std::array<std::string, 3>>& entries) {
    // Nothing is escaped, so the entries must be free of quotes and backslashes. An empty error
    // leaves the key out: {"youtube", "queued", ""} becomes "youtube": {"state": "queued"}.
    std::string status;
    for (const auto& [network, state, error] : entries) {
        status += (status.empty() ? "" : ", ") +
                  ("\"" + network + "\": {\"state\": \"" + state + "\"" +
                   (error.empty() ? "" : ", \"error\": \"" + error + "\"") + "}");
    }
    return R"({"library": [{"videos": [{"file": "a.mp4", "slug": "mi-video", "meta": {"title": "Mi vídeo"}, "status": {)" +
           status + "}}]}]}";
}

// A fake application with the main window on the boot page and the tray's summary item, a panel
// on a loopback port whose answer to api/state the test sets, and the poller's own state.
class StatusPollerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reopening the panel ends with the window on this page, so it has to answer well even
        // though no test reads its content.
        panel.routes().Get(
            "/", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        panel.routes().Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
            // The handler runs on a server thread while the test thread changes the answer, so
            // status, body and the counter are touched under one lock.
            std::lock_guard lock(mutex);
            ++state_requests;
            res.status = status;
            // The target has no handler here. A client that followed the redirect would find no
            // document and would not raise the counter a second time.
            if (status == 302) {
                res.set_header("Location", "/api/elsewhere");
            }
            res.set_content(body, "application/json");
        });
        port = panel.start();
        // The tray line is dereferenced at the end of this sequence, so the tray items have to be
        // registered before it is filled.
        registry.attach(backend);
        desktop::WindowOptions options;
        options.url = "tramil://localhost/";
        backend.create_window(options);
        registry.register_tray_items();
        registry.tray_line()->fill(item);
    }

    // An attempt a cycle started to reopen the panel runs on a thread of its own: it ends before
    // the application it works on.
    void TearDown() override {
        // Posted work keeps running while the threads finish, so one that needs the main thread to
        // act can still end. The fixture's members are destroyed only after this returns.
        EXPECT_TRUE(backend.run_posted_until([] { return running_threads() == 0; }));
    }

    // Not part of SetUp, because some tests register a closed port or a rejected address instead.
    // boot_state() may be used only after one of these two calls.
    void register_panel() { register_address(PanelAddress{*url::parse(panel.url("/"))}); }
    void register_address(PanelAddress address) {
        registry.register_boot_state(
            std::make_unique<BootState>(boot_page_url(), std::move(address), false));
        registry.boot_state()->boot_page_loaded = true; // the boot page shows
    }
    BootState& boot_state() { return *registry.boot_state(); }
    // The address as the log writes it, without the final slash. It is meaningful once SetUp has
    // stored the port.
    std::string shown() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Replaces status and body under one lock, so a request cannot be served the new status with
    // the old body.
    void answer(int new_status, std::string new_body) {
        std::lock_guard lock(mutex);
        status = new_status;
        body = std::move(new_body);
    }
    int requests() {
        std::lock_guard lock(mutex);
        return state_requests;
    }

    // One cycle, then what it handed to the main thread.
    void cycle() {
        // Calling this alone leaves the tray text and notifications undelivered; a test that wants
        // to look at the queue itself calls run_poller_cycle() directly.
        run_poller_cycle(registry, state, deps);
        backend.run_posted();
    }
    // The log lines written since the last call.
    std::vector<std::string> new_lines() {
        // seen_lines marks how much of the log was already returned. With 5 messages and a mark of
        // 3 this gives the last 2 and moves the mark to 5. Calling it and dropping the result
        // therefore skips whatever was logged so far.
        std::vector<std::string> all = log.messages();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_lines),
                                       all.end());
        seen_lines = all.size();
        return fresh;
    }

    testing::LogCapture log;
    // Declared before home, whose initializer reads this path; members are built in the order of
    // their declaration.
    testing::TempDir home_dir;
    testing::ScopedEnv home{"HOME", home_dir.path().string()};
    testing::HttpServer panel;
    // Guards status, body and state_requests, which the request handler shares with the test
    // thread.
    std::mutex mutex;
    int status = 200;
    std::string body;
    int state_requests = 0;
    int port = 0;

    testing::FakeBackend backend;
    Registry registry;
    std::shared_ptr<RecordingItem> item = std::make_shared<RecordingItem>();
    // Carries the reference snapshot, the last logged line and the reader's buffers from one cycle
    // to the next within a test.
    PollerState state;
    // Left at its defaults, a cycle fetches over HTTP from the loopback panel. Tests replace
    // single hooks to observe or feed a step.
    PollerDeps deps;
    std::size_t seen_lines = 0;
};

// The 500 and 302 cases carry a perfectly readable document, which shows that the status code
// decides before the body is looked at. The last case has status 200 but a byte that is not UTF-8,
// and it counts as no connection rather than as an unreadable document.
TEST_F(StatusPollerTest, AnswersThatCannotBeReadShowNoConnection) {
    register_panel();
    struct Case {
        std::string name;
        int status;
        std::string body;
    } cases[] = {
        {"500", 500, document({{"youtube", "queued", ""}})},
        {"302", 302, document({{"youtube", "queued", ""}})},
        {"404", 404, ""},
        {"not UTF-8", 200, "{\"library\": [{\"videos\": [{\"file\": \"v\xe9\"}]}]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.status, c.body);
        int before = requests();
        cycle();
        // Exactly one request per cycle: a failed answer is not retried and a redirect does not
        // come back to this route.
        EXPECT_EQ(requests(), before + 1);
        EXPECT_EQ(item->texts().back(), NO_CONNECTION);
        EXPECT_FALSE(state.reference.has_value());
    }
    // The item was set every cycle; the unchanged text was logged once.
    EXPECT_EQ(item->texts(), std::vector<std::string>(4, NO_CONNECTION));
    EXPECT_THAT(new_lines(), ElementsAre("barra de menús: " + NO_CONNECTION));
    EXPECT_THAT(backend.notifications(), IsEmpty());
}

// The size alone does not choose the text. Status 200 tells the user the state is too large, while
// 500 stays a plain lack of connection; the cut is logged in both cases.
TEST_F(StatusPollerTest, AStateBodyBeyondItsLimitSaysSoWhenThePanelAnsweredWell) {
    register_panel();
    const std::string too_large = "El panel responde, pero su estado es demasiado grande";
    struct Case {
        int status;
        std::string text;
    } cases[] = {
        {200, too_large},
        {500, NO_CONNECTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The two brackets and STATE_BODY_LIMIT - 1 spaces add up to STATE_BODY_LIMIT + 1 bytes,
        // the smallest body beyond the limit.
        answer(c.status, "[" + std::string(STATE_BODY_LIMIT - 1, ' ') + "]");
        cycle();
        EXPECT_EQ(item->texts().back(), c.text);
        // Order matters here: the cut is logged during the fetch, before the tray text that
        // results from it. The tray line appears in both rounds because its text differs from the
        // one before.
        EXPECT_THAT(new_lines(), ElementsAre("respuesta del panel demasiado grande: " + shown() +
                                                 "/api/state pasa del límite de 64 MiB; se corta",
                                             "barra de menús: " + c.text));
        EXPECT_FALSE(state.reference.has_value());
    }
}

TEST_F(StatusPollerTest, APanelThatIsDownShowsNoConnection) {
    // Nothing listens on this port, so the connection itself fails and no status code exists.
    register_address(PanelAddress{
        *url::parse("http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/")});
    cycle();
    EXPECT_THAT(item->texts(), ElementsAre(NO_CONNECTION));
    EXPECT_THAT(new_lines(), ElementsAre("barra de menús: " + NO_CONNECTION));
}

// The tray text and the reason follow different rules: an unchanged text is logged once, while the
// reason is logged each time. Two cycles therefore give three lines.
TEST_F(StatusPollerTest, AnUnreadableDocumentIsLoggedEveryCycle) {
    register_panel();
    answer(200, "nonsense");
    cycle();
    cycle();
    EXPECT_THAT(item->texts(), ElementsAre(UNREADABLE, UNREADABLE));
    std::vector<std::string> lines = new_lines();
    // Must stop the test when it fails, as the lines below index into the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "barra de menús: " + UNREADABLE);
    EXPECT_THAT(lines[1], StartsWith("estado ilegible: "));
    // The prefix has to be followed by an actual reason.
    EXPECT_GT(lines[1].size(), std::string("estado ilegible: ").size());
    EXPECT_EQ(lines[2], lines[1]);
    EXPECT_FALSE(state.reference.has_value());
}

TEST_F(StatusPollerTest, MemoryIsHandedBackAfterEveryDocumentReadOrNot) {
    register_panel();
    std::vector<std::size_t> released;
    // The hook refers to a local vector, so no cycle may run once this test's body has ended.
    deps.release_memory = [&](std::size_t size) { released.push_back(size); };
    std::string readable = document({{"youtube", "uploading", ""}});
    answer(200, readable);
    cycle();
    answer(200, "nonsense");
    cycle();
    answer(500, "{}");
    cycle(); // no document: nothing to hand back
    // The hook gets the size of the body in bytes, so the unreadable document reports 8. The 500
    // answer adds no entry even though it had a body.
    EXPECT_THAT(released, ElementsAre(readable.size(), std::string("nonsense").size()));
}

// An empty object is a readable document with zero counts. In the second case uploading counts as
// "En cola", queued as "Programados" and misposted as "Fallidos". The third mixes the object and
// array forms of a video: two uploading, one scheduled and one failed are counted, a sent one adds
// to none of the three, and the video with an empty file name still counts.
TEST_F(StatusPollerTest, AReadDocumentShowsItsCounts) {
    register_panel();
    struct Case {
        std::string body;
        std::string line;
    } cases[] = {
        {"{}", "En cola: 0 · Programados: 0 · Fallidos: 0"},
        {document({{"youtube", "uploading", ""},
                   {"tiktok", "queued", ""},
                   {"instagram", "misposted", ""}}),
         "En cola: 1 · Programados: 1 · Fallidos: 1"},
        {R"({"library": [{"videos": [{"file": "", "status": {"youtube": {"state": "failed"}, "x": {"state": "scheduled"}}},
                                     ["b.mp4", "b", null, {"youtube": ["uploading"], "tiktok": ["sent"]}]]},
                         {"videos": [{"file": "c.mp4", "status": {"youtube": {"state": "uploading"}}}]}]})",
         "En cola: 2 · Programados: 1 · Fallidos: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        answer(200, c.body);
        cycle();
        cycle();
        EXPECT_EQ(item->texts().back(), c.line);
        EXPECT_EQ(item->texts().end()[-2], c.line);
        // Two cycles with the same line: set twice, logged once.
        EXPECT_THAT(new_lines(), ElementsAre("barra de menús: " + c.line));
        EXPECT_TRUE(state.reference.has_value());
    }
    // Three cases of two cycles each.
    EXPECT_EQ(item->texts().size(), 6u);
    // The later documents bring failures that the previous one had no entry for, and these raise
    // no notice. A notice needs a change from a known earlier state.
    EXPECT_THAT(backend.notifications(), IsEmpty());
}

TEST_F(StatusPollerTest, NoticesAreDeliveredAndLoggedAgainstTheLastReadableDocument) {
    register_panel();
    answer(200, document({{"youtube", "uploading", ""}, {"tiktok", "uploading", ""}}));
    cycle(); // the first readable document only sets the reference
    ASSERT_TRUE(state.reference.has_value());
    // A copy, because state.reference itself is compared with it after later cycles.
    const UploadSnapshot first = *state.reference;
    EXPECT_EQ(first.size(), 2u);
    EXPECT_THAT(backend.notifications(), IsEmpty());
    // Drops the lines of the first cycle, so the later comparison starts empty.
    new_lines();

    // Meanwhile both uploads end, but the panel cannot be read: nothing is said and the
    // reference stays as it was.
    for (auto [code, text] : {std::pair{200, std::string("nonsense")},
                              {500, std::string("")},
                              {200, std::string("{\"library\": 7}")}}) {
        // The three answers fail in different ways: text that is not JSON, an error status, and
        // valid JSON whose library is a number. If one of them replaced the reference, the changes
        // made meanwhile would be lost.
        answer(code, text);
        cycle();
        EXPECT_EQ(state.reference, first);
    }
    EXPECT_THAT(backend.notifications(), IsEmpty());
    new_lines();

    answer(200, document({{"youtube", "published", ""}, {"tiktok", "failed", "Cuota agotada"}}));
    cycle();
    using Shown = std::pair<std::string, std::string>;
    // Compared with the snapshot taken before the outage, both uploads have changed. The failure
    // comes first although the document lists YouTube before TikTok, and two changes still get a
    // notice each.
    EXPECT_THAT(backend.notifications(),
                ElementsAre(Shown{"Subida fallida", "«Mi vídeo» · TikTok: Cuota agotada"},
                            Shown{"Subida terminada", "«Mi vídeo» · YouTube: publicado"}));
    EXPECT_THAT(new_lines(),
                ElementsAre("barra de menús: En cola: 0 · Programados: 0 · Fallidos: 1",
                            "aviso: Subida fallida — «Mi vídeo» · TikTok: Cuota agotada",
                            "aviso: Subida terminada — «Mi vídeo» · YouTube: publicado"));
    // Entries are keyed by file and network. The reference has moved on to this document, which is
    // why repeating it below yields no notice.
    EXPECT_EQ(state.reference->at({"a.mp4", "youtube"}).state, "published");

    // The same document again has nothing new to say.
    cycle();
    // The backend keeps what it was given, so an unchanged total of 2 means nothing was added.
    EXPECT_EQ(backend.notifications().size(), 2u);
    EXPECT_THAT(new_lines(), IsEmpty());
}

TEST_F(StatusPollerTest, ATextCutInAnEmojiAndHugeNumbersStillShowTheLibrary) {
    register_panel();
    // What a Node panel writes when it cuts a title in the middle of an emoji, beside counters
    // beyond 64 bits that the reader skips.
    auto library = [](const std::string& state) {
        return R"({"total": 123456789012345678901234567890, "ratio": 1e400, "library": [{"videos": [)"
               R"({"file": "a.mp4", "slug": "mi-video", "meta": {"title": "Mi vídeo \ud83d"}, )"
               R"("status": {"youtube": {"state": ")" +
               state + R"(", "error": "fallo \udc00"}}}]}]})";
    };
    answer(200, library("uploading"));
    cycle();
    EXPECT_THAT(item->texts(), ElementsAre("En cola: 1 · Programados: 0 · Fallidos: 0"));
    answer(200, library("failed"));
    cycle();
    using Shown = std::pair<std::string, std::string>;
    // Each lone surrogate becomes U+FFFD, the bytes EF BF BD in UTF-8, so the notice remains valid
    // text.
    EXPECT_THAT(backend.notifications(),
                ElementsAre(Shown{"Subida fallida",
                                  "«Mi vídeo \xEF\xBF\xBD» · YouTube: fallo \xEF\xBF\xBD"}));
    EXPECT_THAT(new_lines(),
                ElementsAre("barra de menús: En cola: 1 · Programados: 0 · Fallidos: 0",
                            "barra de menús: En cola: 0 · Programados: 0 · Fallidos: 1",
                            "aviso: Subida fallida — «Mi vídeo \xEF\xBF\xBD» · YouTube: fallo "
                            "\xEF\xBF\xBD"));
}

// Two changes were announced one by one in an earlier test; four become a single notice that gives
// only the numbers. Here sent counts as finished, and one title covers both outcomes because some
// uploads failed.
TEST_F(StatusPollerTest, FourChangesAreFoldedIntoOneNotice) {
    register_panel();
    answer(
        200,
        document(
            {{"a", "queued", ""}, {"b", "queued", ""}, {"c", "queued", ""}, {"d", "queued", ""}}));
    cycle();
    answer(
        200,
        document({{"a", "sent", ""}, {"b", "sent", ""}, {"c", "failed", ""}, {"d", "failed", ""}}));
    cycle();
    using Shown = std::pair<std::string, std::string>;
    EXPECT_THAT(backend.notifications(),
                ElementsAre(Shown{"Subidas con fallos",
                                  "2 subidas terminadas y 2 fallidas. Mira el panel."}));
    EXPECT_EQ(new_lines().back(),
              "aviso: Subidas con fallos — 2 subidas terminadas y 2 fallidas. Mira el panel.");
}

TEST_F(StatusPollerTest, AnErrorJustSetIsShownForACycleBeforeThePanelIsReopened) {
    register_panel();
    answer(200, document({{"youtube", "queued", ""}}));
    cycle();
    // The panel answers, but its page did not load: the error view comes first.
    set_phase(boot_state(), BootPhase::Error,
              "El panel responde, pero su página no se pudo cargar.");
    // Attempts are counted from here, so the test depends only on the difference.
    const std::uint64_t open_attempts = boot_state().open_attempts.load();
    // The first good cycle after the error leaves it on screen; the second one starts the attempt.
    cycle();
    EXPECT_EQ(boot_state().open_attempts.load(), open_attempts);
    EXPECT_EQ(boot_state().status().phase, BootPhase::Error);
    cycle();
    EXPECT_EQ(boot_state().open_attempts.load(), open_attempts + 1);
    // Looks for one line among others, since the attempt started by this cycle writes its own
    // lines from another thread.
    EXPECT_THAT(new_lines(),
                ::testing::Contains("el panel vuelve a responder: se abre sin esperar a "
                                    "«Reintentar»"));
}

TEST_F(StatusPollerTest, APanelThatAnswersAgainAfterAnErrorIsReopened) {
    register_panel();
    set_phase(boot_state(), BootPhase::Error, "No hay nada escuchando.");
    const std::uint64_t open_attempts = boot_state().open_attempts.load();

    // Neither a failed fetch nor an unreadable document counts as answering again.
    for (auto [code, text] : {std::pair{500, std::string("")}, {200, std::string("nonsense")}}) {
        answer(code, text);
        // Both cycles run while the error is already showing, so the good cycle that follows may
        // reopen at once, unlike in the previous test.
        cycle();
    }
    EXPECT_EQ(boot_state().open_attempts.load(), open_attempts);
    EXPECT_EQ(boot_state().status().phase, BootPhase::Error);
    new_lines();

    answer(200, document({{"youtube", "queued", ""}}));
    cycle();
    EXPECT_EQ(boot_state().open_attempts.load(), open_attempts + 1);
    std::vector<std::string> lines = new_lines();
    // Three lines are indexed below, so fewer must end the test here.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "barra de menús: En cola: 0 · Programados: 1 · Fallidos: 0");
    EXPECT_EQ(lines[1], "el panel vuelve a responder: se abre sin esperar a «Reintentar»");
    EXPECT_EQ(lines[2], "panel " + shown() + ": waiting");

    // The new attempt goes on by itself and opens the panel.
    ASSERT_TRUE(
        backend.run_posted_until([&] { return backend.fake_window()->url == panel.url("/"); }));
    EXPECT_EQ(boot_state().status().phase, BootPhase::Ready);
    EXPECT_THAT(new_lines(), ElementsAre("panel " + shown() + ": ready"));

    // Once the phase is no longer error, a good cycle opens nothing.
    cycle();
    // Still the single attempt from before: reopening depends on the error phase and not merely on
    // a good answer.
    EXPECT_EQ(boot_state().open_attempts.load(), open_attempts + 1);
    EXPECT_THAT(new_lines(), IsEmpty());
}

// Only the phase decides. A readable state in Waiting or Starting runs no check, while in Ready
// the check runs even after a 500 or a 302.
TEST_F(StatusPollerTest, TheVersionCheckRunsOnlyWhileThePanelIsReady) {
    register_panel();
    int checks = 0;
    deps.version_check = [&](Registry& given) {
        EXPECT_EQ(&given, &registry);
        ++checks;
    };
    struct Case {
        BootPhase phase;
        int status;
        int checks;
    } cases[] = {
        {BootPhase::Waiting, 200, 0}, {BootPhase::Starting, 200, 0}, {BootPhase::Ready, 200, 1},
        {BootPhase::Ready, 500, 1}, // a failed state request does not stop it
        {BootPhase::Ready, 302, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(phase_name(c.phase)) + " " + std::to_string(c.status));
        set_phase(boot_state(), c.phase);
        answer(c.status, "{}");
        // Reset for each case, so the expected number is that of one cycle.
        checks = 0;
        cycle();
        EXPECT_EQ(checks, c.checks);
    }
    // Without a hook the step is skipped.
    deps.version_check = nullptr;
    // The phase is still Ready from the last case, so it is the empty hook and not the phase that
    // makes the cycle skip the check.
    cycle();
}

TEST_F(StatusPollerTest, AnInvalidPanelAddressIsNeverPolled) {
    // The address holds a rejection with its message instead of a URL, so there is nothing to ask.
    // The cycle then does nothing visible at all: no request, no tray text, no log line, no
    // version check.
    register_address(PanelAddress{rejection("PANEL_URL no es válida.")});
    set_phase(boot_state(), BootPhase::Error, "PANEL_URL no es válida.");
    int checks = 0;
    deps.version_check = [&](Registry&) { ++checks; };
    // Drops what registering and setting the phase may have logged, so that only the cycles are
    // judged.
    new_lines();

    cycle();
    cycle();
    EXPECT_EQ(requests(), 0);
    EXPECT_THAT(item->texts(), IsEmpty());
    EXPECT_THAT(new_lines(), IsEmpty());
    EXPECT_EQ(checks, 0);
    // Even with the phase at Error, the cycles start no attempt to reopen.
    EXPECT_EQ(boot_state().open_attempts.load(), 0u);
}

TEST_F(StatusPollerTest, WithoutATrayItemTheLineIsStillLoggedOnce) {
    register_panel();
    registry.tray_line()->fill(nullptr);
    answer(200, "{}");
    // Called directly, because cycle() would run the queue and discard the number that is checked
    // below.
    run_poller_cycle(registry, state, deps);
    run_poller_cycle(registry, state, deps);
    // run_posted() returns how much work it ran. With no item to update, nothing is posted, yet
    // the line is still remembered and logged.
    EXPECT_EQ(backend.run_posted(), 0u);
    EXPECT_EQ(state.last_line, "En cola: 0 · Programados: 0 · Fallidos: 0");
    EXPECT_THAT(new_lines(),
                ElementsAre("barra de menús: En cola: 0 · Programados: 0 · Fallidos: 0"));
}

TEST(SetTrayLine, ResetsTheItemEveryTimeAndLogsOnlyChanges) {
    testing::LogCapture log;
    testing::FakeBackend backend;
    Registry registry;
    registry.attach(backend);
    registry.register_tray_items();
    auto item = std::make_shared<RecordingItem>();
    registry.tray_line()->fill(item);

    // The caller owns the remembered line; set_tray_line() compares with it and updates it.
    std::string last_line;
    for (const char* text :
         {"Sin conexión con el panel", "Sin conexión con el panel",
          "En cola: 0 · Programados: 0 · Fallidos: 0", "Sin conexión con el panel"}) {
        // Each call posts an update, four in total, but only three are logged. The second text
        // repeats the first; the fourth is logged although it was seen before, because only the
        // line just before it is compared.
        set_tray_line(registry, last_line, text);
    }
    // Nothing changes before the main thread runs the posted work.
    EXPECT_THAT(item->texts(), IsEmpty());
    EXPECT_EQ(backend.run_posted(), 4u);
    EXPECT_THAT(item->texts(), ElementsAre("Sin conexión con el panel", "Sin conexión con el panel",
                                           "En cola: 0 · Programados: 0 · Fallidos: 0",
                                           "Sin conexión con el panel"));
    EXPECT_THAT(log.messages(),
                ElementsAre("barra de menús: Sin conexión con el panel",
                            "barra de menús: En cola: 0 · Programados: 0 · Fallidos: 0",
                            "barra de menús: Sin conexión con el panel"));
    EXPECT_EQ(last_line, "Sin conexión con el panel");
}

// A clock that only moves when the poller waits. A wait ends at its deadline (plus `late`), or
// at the first change of `changes` due before then, which it makes; `early` ends the first wait
// that long before its deadline, as a wake-up with no change would.
struct FakeClock {
    // The time is measured from the clock's start, like elapsed and the recorded deadlines.
    struct Change {
        std::chrono::milliseconds at;
        BootPhase phase;
    };
    // One request to wait as the poller made it: the phase it believed in and the deadline it
    // asked for. Comparing these shows how the pause was recalculated, which the total time alone
    // would not.
    struct Wait {
        BootPhase phase;
        std::chrono::milliseconds deadline; // from the clock's start
        bool operator==(const Wait&) const = default;
    };
    // Needed only when changes are listed; without them the wait does not touch it.
    BootState* boot_state = nullptr;
    std::chrono::steady_clock::time_point start{};
    std::chrono::milliseconds elapsed{0};
    std::chrono::milliseconds late{0};
    std::chrono::milliseconds early{0};
    std::vector<Change> changes;
    std::vector<Wait> waits;

    // Both functions hold a pointer to this object, so it must stay in place for as long as the
    // returned clock is used.
    PollerClock clock() {
        return {[this] { return start + elapsed; },
                [this](const BootState&, BootPhase phase,
                       std::chrono::steady_clock::time_point deadline) {
                    auto until =
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - start);
                    waits.push_back({phase, until});
                    // The first entry in the vector that fits is taken, not the earliest one, so
                    // changes have to be listed in order of time.
                    for (auto it = changes.begin(); it != changes.end(); ++it) {
                        // A change exactly at the deadline still happens, while one at the present
                        // moment or earlier is passed over.
                        if (it->at > elapsed && it->at <= until) {
                            elapsed = it->at;
                            set_phase(*boot_state, it->phase, reason_for(it->phase));
                            // Erasing invalidates the iterator, so its values are used first and
                            // the function returns right after.
                            changes.erase(it);
                            return;
                        }
                    }
                    // early is spent by the first wait that reaches its deadline. With a deadline
                    // of 15 s and early at 400 ms the clock stands at 14.6 s; the next wait then
                    // ends at 15 s.
                    elapsed = until + late - std::exchange(early, 0ms);
                }};
    }

    // The tests here give a reason only together with the error phase; the text itself is
    // arbitrary.
    static std::optional<std::string> reason_for(BootPhase phase) {
        return phase == BootPhase::Error ? std::optional<std::string>("x") : std::nullopt;
    }
};

// The pause lasts 15 s, or 3 s while the phase is Error, and is measured from its beginning rather
// than from the change. An error at 1 s moves the end to 3 s, but one at 5 s is already past that
// and ends the pause without another wait. Leaving the error at 2 s extends the total to 15 s, not
// to 17 s.
TEST_F(StatusPollerTest, ThePauseFollowsThePhaseTheMomentItChanges) {
    register_panel();
    using Wait = FakeClock::Wait;
    struct Case {
        std::string name;
        BootPhase phase;
        std::vector<FakeClock::Change> changes;
        std::chrono::milliseconds late;
        std::chrono::milliseconds early;
        std::chrono::milliseconds waited;
        std::vector<Wait> waits;
    } cases[] = {
        {"waiting", BootPhase::Waiting, {}, 0ms, 0ms, 15s, {{BootPhase::Waiting, 15s}}},
        {"starting", BootPhase::Starting, {}, 0ms, 0ms, 15s, {{BootPhase::Starting, 15s}}},
        {"ready", BootPhase::Ready, {}, 0ms, 0ms, 15s, {{BootPhase::Ready, 15s}}},
        {"error", BootPhase::Error, {}, 0ms, 0ms, 3s, {{BootPhase::Error, 3s}}},
        {"error at 5 s ends a 15 s pause at once",
         BootPhase::Ready,
         {{5s, BootPhase::Error}},
         0ms,
         0ms,
         5s,
         {{BootPhase::Ready, 15s}}},
        {"error at 1 s ends it at 3 s",
         BootPhase::Waiting,
         {{1s, BootPhase::Error}},
         0ms,
         0ms,
         3s,
         {{BootPhase::Waiting, 15s}, {BootPhase::Error, 3s}}},
        {"leaving error at 2 s makes it 15 s",
         BootPhase::Error,
         {{2s, BootPhase::Waiting}},
         0ms,
         0ms,
         15s,
         {{BootPhase::Error, 3s}, {BootPhase::Waiting, 15s}}},
        {"a phase that changes but not to or from error keeps the pause",
         BootPhase::Waiting,
         {{4s, BootPhase::Starting}, {9s, BootPhase::Ready}},
         0ms,
         0ms,
         15s,
         {{BootPhase::Waiting, 15s}, {BootPhase::Starting, 15s}, {BootPhase::Ready, 15s}}},
        {"a wait that ends late ends the pause",
         BootPhase::Ready,
         {},
         400ms,
         0ms,
         15400ms,
         {{BootPhase::Ready, 15s}}},
        {"whole seconds count: a wake-up at 14.6 s waits on",
         BootPhase::Ready,
         {},
         0ms,
         400ms,
         15s,
         {{BootPhase::Ready, 15s}, {BootPhase::Ready, 15s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_phase(boot_state(), c.phase, FakeClock::reason_for(c.phase));
        // A new clock per case starts at zero and has no changes left over from the case before.
        FakeClock fake;
        fake.boot_state = &boot_state();
        fake.changes = c.changes;
        fake.late = c.late;
        fake.early = c.early;
        wait_for_next_cycle(registry, fake.clock());
        EXPECT_EQ(fake.elapsed, c.waited);
        EXPECT_EQ(fake.waits, c.waits);
    }
}

// The wait is asked to last up to 15 s, but the change at 1.5 s takes the phase out of Waiting and
// ends it there.
TEST_F(StatusPollerTest, TheFirstCycleWaitsUntilTheFirstAttemptHasLeftWaiting) {
    register_panel();
    set_phase(boot_state(), BootPhase::Waiting);
    FakeClock fake;
    fake.boot_state = &boot_state();
    fake.changes = {{1500ms, BootPhase::Ready}};
    wait_for_first_attempt(registry, fake.clock());
    EXPECT_EQ(fake.elapsed, 1500ms);
    EXPECT_EQ(fake.waits, (std::vector<FakeClock::Wait>{{BootPhase::Waiting, 15s}}));
}

TEST_F(StatusPollerTest, TheFirstCycleStartsAtOnceOutsideWaitingAndAfter15sAtMost) {
    register_panel();
    for (BootPhase phase : {BootPhase::Starting, BootPhase::Ready, BootPhase::Error}) {
        set_phase(boot_state(), phase, FakeClock::reason_for(phase));
        FakeClock fake;
        wait_for_first_attempt(registry, fake.clock());
        EXPECT_THAT(fake.waits, IsEmpty());
    }
    set_phase(boot_state(), BootPhase::Waiting);
    FakeClock fake;
    // The clock stands at 13 s after this wake-up. The second wait must keep the deadline of 15 s;
    // starting a new period would end at 28 s.
    fake.early = 2s; // a wake-up with nothing changed: the wait goes on to its deadline
    wait_for_first_attempt(registry, fake.clock());
    EXPECT_EQ(fake.elapsed, 15s);
    EXPECT_EQ(fake.waits,
              (std::vector<FakeClock::Wait>{{BootPhase::Waiting, 15s}, {BootPhase::Waiting, 15s}}));
}

TEST_F(StatusPollerTest, ACycleAndItsPauseTogetherKeepTheRhythm) {
    register_panel();
    answer(200, "{}");
    FakeClock fake;
    // One clock serves the three rounds, so its time adds up. A cycle takes no fake time, hence
    // three pauses of 15 s give 45 s.
    PollerClock clock = fake.clock();
    for (int i = 0; i < 3; ++i) {
        cycle();
        wait_for_next_cycle(registry, clock);
    }
    EXPECT_EQ(requests(), 3);
    EXPECT_EQ(fake.elapsed, 45s);
    EXPECT_EQ(fake.waits.size(), 3u);
}

TEST_F(StatusPollerTest, TheRealClockSeesAPhaseChangeFromAnotherThreadAtOnce) {
    register_panel();
    set_phase(boot_state(), BootPhase::Ready);
    PollerClock clock = PollerClock::steady();
    // The delay lets the wait normally begin before the change. If the thread were faster, the
    // phase would already differ from Ready and the wait could still end early.
    std::thread turn([this] {
        std::this_thread::sleep_for(50ms);
        set_phase(boot_state(), BootPhase::Error, "x");
    });
    // The deadline is far enough that a wait which only looked at it would still be running
    // long after the change, on any machine.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    clock.wait(boot_state(), BootPhase::Ready, deadline);
    // Must not end the test on failure: the thread has to be joined below, since destroying a
    // joinable std::thread terminates the program.
    EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "the change was not seen";
    turn.join();
    EXPECT_EQ(boot_state().status().phase, BootPhase::Error);
}

// A state document of any shape or size gives one of the item's three texts; when it cannot be
// read, the reference is left exactly as it was.
class BadInputTest : public StatusPollerTest {
  protected:
    // The base fixture has to be ready before the panel is registered. The cycle at the end
    // establishes a reference, without which check() could not tell whether a bad document had
    // changed it.
    void SetUp() override {
        StatusPollerTest::SetUp();
        register_panel();
        // Hands the cycle the chosen text as a successful answer, so what is tested is the reading
        // and not the connection.
        deps.fetch = [this](const url::Url&, std::string_view, std::chrono::milliseconds,
                            std::size_t) { return Result<std::string>(served); };
        served = document({{"youtube", "uploading", ""}, {"tiktok", "queued", ""}});
        cycle();
        ASSERT_TRUE(state.reference.has_value());
    }
    // Runs one document through a cycle. Since the fetch succeeds, the item must show either the
    // unreadable text or the counts, and anything else fails. A readable document may replace the
    // reference, so that is compared only in the unreadable case.
    void check(const std::string& text) {
        served = text;
        // Copied before the cycle, which may replace the original.
        const std::optional<UploadSnapshot> before = state.reference;
        cycle();
        ASSERT_FALSE(item->texts().empty());
        const std::string shown = item->texts().back();
        if (shown == UNREADABLE) {
            ++unreadable;
            EXPECT_EQ(state.reference, before);
            // The reason is the last line the cycle writes, after any change of the tray text.
            EXPECT_THAT(log.messages().back(), StartsWith("estado ilegible: "));
        } else {
            ++readable;
            EXPECT_THAT(shown, StartsWith("En cola: "));
        }
    }
    std::string served;
    int readable = 0;
    int unreadable = 0;
};

TEST_F(BadInputTest, OddShapesNeverBreakTheCycle) {
    // Nesting this deep would exhaust the stack of a reader that recursed once per level without a
    // bound. The object below is also left unclosed.
    std::string deep_array = std::string(100000, '[') + std::string(100000, ']');
    std::string deep_object;
    for (int i = 0; i < 50000; ++i) {
        deep_object += "{\"library\":";
    }
    // The text with a NUL inside is given its length, 16, because a plain literal would end at
    // that byte. The last two are valid JSON with 1 MiB of blanks and an 8 MiB string.
    const std::string cases[] = {
        "",
        " ",
        "null",
        "true",
        "0",
        "-1e999",
        "\"library\"",
        "[]",
        "{}",
        "[null]",
        "[[null, 1]]",
        "{\"library\": {}}",
        "{\"library\": [[[[[[[[]]]]]]]]}",
        "{\"library\": []} trailing",
        "{\"library\": [], \"library\": []}",
        std::string("{\"library\": [{\"videos\": [{\"file\": \"a\\u0000b\"}]}]}"),
        std::string("{\"library\": [{\"videos\": [{\"file\": \"\xff\"}]}]}"),
        std::string("{\"lib\0rary\": []}", 16),
        "{\"library\": [{\"videos\": [{\"status\": {\"youtube\": {\"state\": 7}}}]}]}",
        "{\"library\": [{\"videos\": [{\"status\": {\"youtube\": {\"state\": \"\\ud800\"}}}]}]}",
        deep_array,
        deep_object,
        "{\"library\": [" + std::string(1 << 20, ' ') + "]}",
        "{\"x\": \"" + std::string(8 << 20, 'x') + "\"}",
    };
    for (const auto& text : cases) {
        // Cut to 60 characters, so a failure does not print megabytes of input.
        SCOPED_TRACE(text.substr(0, 60));
        check(text);
    }
}

TEST_F(BadInputTest, TruncatedAndMutatedDocumentsNeverBreakTheCycle) {
    // Mixes objects, arrays and null for videos and statuses, so that the damage falls on each
    // accepted form.
    const std::string base =
        R"({"library": [{"videos": [{"file": "a.mp4", "slug": "s", "meta": {"title": "Mi vídeo"},
            "status": {"youtube": {"state": "published", "error": null, "seen": false, "manual": true},
                       "tiktok": ["failed", "Cuota", false, false]}},
            ["b.mp4", "b", ["T"], {"instagram": {"state": "draft"}}], null]}, null]})";
    // Includes length 0, the empty text, and the full size, the undamaged document.
    for (std::size_t length = 0; length <= base.size(); ++length) {
        check(base.substr(0, length));
    }
    // A fixed seed, with plain remainders instead of a library distribution, gives the same
    // documents on each run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    // Holds JSON punctuation, digits, the letters of null, true and false, a backslash and two
    // bytes that break UTF-8, so that many edits come close to valid syntax.
    const std::string alphabet = "{}[]\",:0123456789 nultrefase\\\xff\xc3";
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                // Removes 1 to 8 bytes; erase() stops at the end of the text when fewer remain.
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
                break;
            }
            // The next edit takes a remainder by the size, so the text must not become empty.
            if (text.empty()) {
                text = "{";
            }
        }
        check(text);
    }
    // Both outcomes were met, so both branches of check() were held to their rule.
    EXPECT_GT(readable, 10);
    EXPECT_GT(unreadable, 10);
}

TEST_F(StatusPollerTest, ALargeLibraryIsReadThroughThePanel) {
    register_panel();
    std::string library = R"({"library": [{"videos": [)";
    // Each video has one upload in progress and one failed, so both counts are 40000 and the
    // snapshot has 80000 entries.
    const int videos = 40000; // about 5 MB
    for (int i = 0; i < videos; ++i) {
        library +=
            (i ? "," : "") + std::string(R"({"file": "v)") + std::to_string(i) +
            R"(.mp4", "slug": "video-)" + std::to_string(i) +
            R"(", "meta": {"title": "Un vídeo con un título bastante largo para ocupar sitio"},
                   "status": {"youtube": {"state": "uploading"}, "tiktok": {"state": "failed", "error": "x"}}})";
    }
    library += "]}]}";
    answer(200, library);
    // Goes through the real fetch and the loopback server, unlike the malformed documents above.
    cycle();
    EXPECT_THAT(item->texts(), ElementsAre("En cola: 40000 · Programados: 0 · Fallidos: 40000"));
    ASSERT_TRUE(state.reference.has_value());
    EXPECT_EQ(state.reference->size(), 2u * videos);
    // The reader's buffers wait for the next large document, and go with the first small one.
    EXPECT_GE(state.reader.capacity(), library.size());
    answer(200, document({{"youtube", "uploading", ""}}));
    cycle();
    EXPECT_EQ(item->texts().back(), "En cola: 1 · Programados: 0 · Fallidos: 0");
    EXPECT_EQ(state.reader.capacity(), 0u);
}

} // namespace
} // namespace tramil
