/*
 * Checks the paint probe in three parts: the JavaScript text, the parser for its JSON answer, and
 * the look at a window that decides whether to evaluate it. The script runs in Node under a fake
 * clock, so frame counts are exact whatever the machine's speed. An answer carries the count begun
 * by the previous probe, so the script tests read a result from a later evaluation. The window
 * tests use a fake backend; for time-outs the look runs on a second thread, and the test thread
 * chooses whether posted work is run.
 */
#include "platform/process/process.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_dir.hpp"
#include "watchdog/paint_probe.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

namespace tramil {
namespace {

using namespace std::chrono_literals;

// The whole text is compared, so a change to the window, the frame cap or the order of the answer
// must be made here too. The state hangs on `window` and lasts from one evaluation to the next;
// `run` lets a stale tick see that a newer probe has taken over.
TEST(PaintProbeScript, IsTheFixedTextWithAHalfSecondWindowThatStopsAfterFiveFrames) {
    EXPECT_EQ(paint_probe_script(),
              "(() => { const w = window, s = w.__tramilPaint || (w.__tramilPaint = { run: 0, "
              "frames: null }); const last = s.frames, run = ++s.run, t0 = performance.now(); "
              "s.frames = 0; const tick = () => { if (s.run !== run || performance.now() - t0 > "
              "500) return; if (++s.frames > 4) return; requestAnimationFrame(tick); }; "
              "requestAnimationFrame(tick); return [document.visibilityState, last, "
              "location.href]; })()");
}

// The probe run by Node against a fake page whose frames come every `FRAME_MS` milliseconds of
// a fake clock; prints what each evaluation answered and how many frames the page was asked
// for in all.
constexpr const char* FAKE_PAGE = R"js(
const [probe, frameMs, steps] = JSON.parse(process.argv[2]);
let now = 0, queue = [], asked = 0;
globalThis.window = globalThis;
globalThis.performance = { now: () => now };
globalThis.requestAnimationFrame = (f) => { asked++; queue.push(f); };
globalThis.document = { visibilityState: "visible" };
globalThis.location = { href: "http://localhost:3460/" };
const answers = [];
for (const step of steps) {
  if (step === "probe") { answers.push((0, eval)(probe)); continue; }
  const end = now + step;
  while (now + frameMs <= end) { now += frameMs; const due = queue; queue = []; due.forEach((f) => f()); }
  now = end;
}
console.log(JSON.stringify({ answers, asked, pending: queue.length }));
)js";

constexpr const char* NODE = "/usr/bin/node";

std::string run_fake_page(const std::string& steps_json, int frame_ms) {
    testing::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Node opens it.
    std::ofstream(dir / "page.mjs") << FAKE_PAGE;
    // Travels as one JSON argument, which the page reads from `process.argv[2]`, after the program
    // and the script path. The steps are parsed first so that they arrive as an array and not as a
    // string.
    nlohmann::json arguments = {paint_probe_script(), frame_ms, nlohmann::json::parse(steps_json)};
    process::SpawnOptions options;
    options.stdout_mode = process::Stream::Pipe;
    std::optional<process::Child> node =
        process::spawn({NODE, (dir / "page.mjs").string(), arguments.dump()}, options);
    // An empty result makes the caller's `json::parse` throw, so a failed start fails the test.
    if (!node) {
        return {};
    }
    // Read to end of file before waiting: in the other order, a child that filled the pipe would
    // block on writing while the test blocked on its exit.
    std::string out = process::read_all_and_close(node->take_stdout_fd());
    node->wait();
    return out;
}

TEST(PaintProbeScript, APaintingPageIsAskedForFiveFramesAndCountsFive) {
    if (!std::filesystem::exists(NODE)) {
        GTEST_SKIP() << "Node is not installed at " << NODE;
    }
    // 60 frames a second: the count passes 4 after 83 ms and asks for no frame after that.
    nlohmann::json out = nlohmann::json::parse(run_fake_page(R"(["probe", 600, "probe"])", 16));
    EXPECT_EQ(out["answers"][0],
              nlohmann::json::parse(R"(["visible",null,"http://localhost:3460/"])"));
    // Ticks land at 16, 32, 48, 64 and 80 ms. The fifth raises the count to 5 before the cap is
    // tested, so it is counted but requests no successor.
    EXPECT_EQ(out["answers"][1],
              nlohmann::json::parse(R"(["visible",5,"http://localhost:3460/"])"));
    EXPECT_EQ(out["asked"], 6); // five for the first count, one for the second
    EXPECT_EQ(out["pending"], 1);
}

TEST(PaintProbeScript, ASlowPageIsCountedForHalfASecondOnly) {
    if (!std::filesystem::exists(NODE)) {
        GTEST_SKIP() << "Node is not installed at " << NODE;
    }
    // A frame every 150 ms: frames at 150, 300 and 450 ms count; the one at 600 ms ends it.
    nlohmann::json out = nlohmann::json::parse(run_fake_page(R"(["probe", 2000, "probe"])", 150));
    EXPECT_EQ(out["answers"][1][1], 3);
    EXPECT_EQ(out["asked"], 5); // four for the first count, one for the second
}

TEST(PaintProbeScript, ANewProbeEndsTheCountOfTheOneBefore) {
    if (!std::filesystem::exists(NODE)) {
        GTEST_SKIP() << "Node is not installed at " << NODE;
    }
    // A frame every 100 ms; the second probe comes after two frames and restarts the count.
    nlohmann::json out =
        nlohmann::json::parse(run_fake_page(R"(["probe", 250, "probe", 1000, "probe"])", 100));
    EXPECT_EQ(out["answers"][1][1], 2);
    // The restarted count runs from 250 ms. The frame at 350 ms also fires the first probe's tick,
    // which sees another `run` and returns uncounted. Frames at 350, 450, 550, 650 and 750 ms give
    // 5; the last comes exactly 500 ms in and still counts because the limit is tested with `>`.
    EXPECT_EQ(out["answers"][2][1], 5);
}

TEST(ParsePaintProbe, TakesAStringANumberOrNullAndAString) {
    std::optional<PaintProbe> probe =
        parse_paint_probe(R"(["visible",31,"http://localhost:3460/"])");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->visibility, "visible");
    ASSERT_TRUE(probe->frames);
    EXPECT_EQ(probe->frames->value, 31);
    EXPECT_EQ(probe->frames->text, "31");
    EXPECT_EQ(probe->href, "http://localhost:3460/");

    probe = parse_paint_probe(R"(["hidden",null,"tramil://localhost/"])");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->visibility, "hidden");
    // A null count is a valid answer without a count, distinct from a refused answer, which gives
    // no probe.
    EXPECT_FALSE(probe->frames);

    probe = parse_paint_probe(R"(["visible",2.5,"x"])");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->frames->value, 2.5);
    EXPECT_EQ(probe->frames->text, "2.5");

    // 1e400 is beyond the range of a double and comes out as the largest finite one; a lone
    // surrogate, which UTF-8 cannot express, becomes U+FFFD (EF BF BD).
    probe = parse_paint_probe(R"(["visible",1e400,"http://x/\ud83d"])");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->frames->value, std::numeric_limits<double>::max());
    EXPECT_EQ(probe->href, "http://x/\xEF\xBF\xBD");
}

TEST(ParsePaintProbe, RefusesEveryOtherShape) {
    const char* answers[] = {
        "null",
        R"("visible")",
        R"(["visible",3])",
        R"(["visible",3,"x",4])",
        R"([1,3,"x"])",
        R"(["visible","3","x"])",
        R"(["visible",true,"x"])",
        R"(["visible",3,null])",
        R"({"0":"visible","1":3,"2":"x"})",
        "[",
    };
    for (const char* answer : answers) {
        EXPECT_FALSE(parse_paint_probe(answer)) << answer;
    }
}

class LookAtWindow : public ::testing::Test {
  protected:
    // Each call creates a further window, so a test calls it once. The downcast relies on the fake
    // backend creating `FakeWindow` objects.
    testing::FakeWindow& main_window() {
        desktop::WindowOptions options;
        options.url = "http://localhost:3460/";
        return *static_cast<testing::FakeWindow*>(backend.create_window(options));
    }
    testing::FakeBackend backend;
};

TEST_F(LookAtWindow, WithoutAMainWindowThereIsNothingToLookAt) {
    EXPECT_TRUE(std::holds_alternative<NoMainWindow>(look_at_window(backend, 2s)));
}

TEST_F(LookAtWindow, AWindowOffScreenIsNotProbed) {
    testing::FakeWindow& window = main_window();
    window.on_screen = false;
    EXPECT_TRUE(std::holds_alternative<NotOnScreen>(look_at_window(backend, 2s)));
    window.on_screen = true;
    window.visible = false;
    EXPECT_TRUE(std::holds_alternative<NotOnScreen>(look_at_window(backend, 2s)));
    EXPECT_TRUE(window.calls.empty()); // no script was evaluated
}

TEST_F(LookAtWindow, AWindowWhoseLoadIsUnderWayIsNotProbed) {
    testing::FakeWindow& window = main_window();
    window.loading = true;
    EXPECT_TRUE(std::holds_alternative<Loading>(look_at_window(backend, 2s)));
    window.dialog_open = true; // the dialog is the user's, whatever loads
    // `loading` is still true here, so an open dialog takes precedence over a load.
    EXPECT_TRUE(std::holds_alternative<DialogOpen>(look_at_window(backend, 2s)));
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(LookAtWindow, AWindowOnScreenIsProbedWithTheScript) {
    testing::FakeWindow& window = main_window();
    std::string asked;
    window.evaluator = [&](const std::string& script) {
        asked = script;
        return Result<std::string>(R"(["visible",12,"http://localhost:3460/"])");
    };
    PaintLook look = look_at_window(backend, 2s);
    ASSERT_TRUE(std::holds_alternative<PaintProbe>(look));
    EXPECT_EQ(std::get<PaintProbe>(look).frames->value, 12);
    EXPECT_EQ(asked, paint_probe_script());
}

TEST_F(LookAtWindow, AFailedOrMalformedAnswerIsNoAnswer) {
    testing::FakeWindow& window = main_window();
    EXPECT_TRUE(std::holds_alternative<NoAnswer>(look_at_window(backend, 2s))); // the page is gone
    // This time an answer arrives but the parser refuses it; both failures end in the same result.
    window.evaluator = [](const std::string&) { return Result<std::string>("null"); };
    EXPECT_TRUE(std::holds_alternative<NoAnswer>(look_at_window(backend, 2s)));
}

TEST_F(LookAtWindow, AMainThreadThatDoesNotAnswerInTimeCountsAsNotOnScreen) {
    main_window();
    // Starts as a value other than the expected one, so the final check cannot pass on a variable
    // the thread left unwritten.
    PaintLook look = NoMainWindow{};
    // Nothing runs what the watchdog posts, as when the event loop is stuck.
    std::thread watchdog([&] { look = look_at_window(backend, 100ms); });
    watchdog.join();
    EXPECT_TRUE(std::holds_alternative<NotOnScreen>(look));
}

// A page that never answers a script.
class MuteWindow : public testing::FakeWindow {
  public:
    using FakeWindow::FakeWindow;
    // Records the request and drops the callback, so the caller's own time-out is what ends the
    // wait.
    void evaluate(const std::string& script, std::chrono::milliseconds,
                  std::function<void(Result<std::string>)>) override {
        calls.push_back("evaluate " + script);
    }
};

TEST_F(LookAtWindow, APageThatDoesNotAnswerInTimeIsNoAnswer) {
    desktop::WindowOptions options;
    options.url = "http://localhost:3460/";
    backend.windows.push_back(std::make_unique<MuteWindow>(options));
    PaintLook look = NoMainWindow{};
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        look = look_at_window(backend, 100ms);
        done = true;
    });
    // The main thread answers the on-screen question; the page never answers the probe.
    auto give_up = std::chrono::steady_clock::now() + 10s;
    // `done` is atomic because both threads use it; the ten-second bound ends the pumping if the
    // look does not return.
    while (!done && std::chrono::steady_clock::now() < give_up) {
        backend.run_posted();
        std::this_thread::sleep_for(1ms);
    }
    watchdog.join();
    EXPECT_TRUE(std::holds_alternative<NoAnswer>(look));
    EXPECT_EQ(backend.windows[0]->calls,
              std::vector<std::string>{"evaluate " + paint_probe_script()});
}

} // namespace
} // namespace tramil
