#include "support/fake_desktop.hpp"
#include "watchdog/paint_probe.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace tramil {
namespace {

using namespace std::chrono_literals;

TEST(PaintProbeScript, IsTheFixedTextWithAHalfSecondWindow) {
    EXPECT_EQ(paint_probe_script(),
              "(() => { const w = window, s = w.__tramilPaint || (w.__tramilPaint = { run: 0, "
              "frames: null }); const last = s.frames, run = ++s.run, t0 = performance.now(); "
              "s.frames = 0; const tick = () => { if (s.run !== run || performance.now() - t0 > "
              "500) return; s.frames++; requestAnimationFrame(tick); }; "
              "requestAnimationFrame(tick); return [document.visibilityState, last, "
              "location.href]; })()");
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
    EXPECT_FALSE(probe->frames);

    probe = parse_paint_probe(R"(["visible",2.5,"x"])");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->frames->value, 2.5);
    EXPECT_EQ(probe->frames->text, "2.5");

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
    testing::FakeWindow& main_window() {
        desktop::WindowOptions options;
        options.url = "http://localhost:3460/";
        return *static_cast<testing::FakeWindow*>(app.create_window(options));
    }
    testing::FakeApp app;
};

TEST_F(LookAtWindow, WithoutAMainWindowThereIsNothingToLookAt) {
    EXPECT_TRUE(std::holds_alternative<NoMainWindow>(look_at_window(app, 2s)));
}

TEST_F(LookAtWindow, AWindowOffScreenIsNotProbed) {
    testing::FakeWindow& window = main_window();
    window.on_screen = false;
    EXPECT_TRUE(std::holds_alternative<NotOnScreen>(look_at_window(app, 2s)));
    window.on_screen = true;
    window.visible = false;
    EXPECT_TRUE(std::holds_alternative<NotOnScreen>(look_at_window(app, 2s)));
    EXPECT_TRUE(window.calls.empty()); // no script was evaluated
}

TEST_F(LookAtWindow, AWindowOnScreenIsProbedWithTheScript) {
    testing::FakeWindow& window = main_window();
    std::string asked;
    window.evaluator = [&](const std::string& script) {
        asked = script;
        return desktop::EvalResult{true, R"(["visible",12,"http://localhost:3460/"])"};
    };
    PaintLook look = look_at_window(app, 2s);
    ASSERT_TRUE(std::holds_alternative<PaintProbe>(look));
    EXPECT_EQ(std::get<PaintProbe>(look).frames->value, 12);
    EXPECT_EQ(asked, paint_probe_script());
}

TEST_F(LookAtWindow, AFailedOrMalformedAnswerIsNoAnswer) {
    testing::FakeWindow& window = main_window();
    EXPECT_TRUE(std::holds_alternative<NoAnswer>(look_at_window(app, 2s))); // the page is gone
    window.evaluator = [](const std::string&) { return desktop::EvalResult{true, "null"}; };
    EXPECT_TRUE(std::holds_alternative<NoAnswer>(look_at_window(app, 2s)));
}

TEST_F(LookAtWindow, AMainThreadThatDoesNotAnswerInTimeCountsAsNotOnScreen) {
    main_window();
    PaintLook look = NoMainWindow{};
    // Nothing runs what the watchdog posts, as when the event loop is stuck.
    std::thread watchdog([&] { look = look_at_window(app, 100ms); });
    watchdog.join();
    EXPECT_TRUE(std::holds_alternative<NotOnScreen>(look));
}

// A page that never answers a script.
class MuteWindow : public testing::FakeWindow {
  public:
    using FakeWindow::FakeWindow;
    void evaluate(const std::string& script, std::chrono::milliseconds,
                  std::function<void(desktop::EvalResult)>) override {
        calls.push_back("evaluate " + script);
    }
};

TEST_F(LookAtWindow, APageThatDoesNotAnswerInTimeIsNoAnswer) {
    desktop::WindowOptions options;
    options.url = "http://localhost:3460/";
    app.windows.push_back(std::make_unique<MuteWindow>(options));
    PaintLook look = NoMainWindow{};
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        look = look_at_window(app, 100ms);
        done = true;
    });
    // The main thread answers the on-screen question; the page never answers the probe.
    auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < give_up) {
        app.run_posted();
        std::this_thread::sleep_for(1ms);
    }
    watchdog.join();
    EXPECT_TRUE(std::holds_alternative<NoAnswer>(look));
    EXPECT_EQ(app.windows[0]->calls, std::vector<std::string>{"evaluate " + paint_probe_script()});
}

} // namespace
} // namespace tramil
