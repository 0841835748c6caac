/*
 * Tests the judge that turns looks into strikes, and the loop that acts on its verdicts. The judge
 * tests feed hand-made looks in order and compare the log lines, which show when strikes are
 * added, cleared or left alone. The loop tests call `run_paint_watchdog` on the test's thread
 * against a fake window; an injected sleep replaces real waiting and moves the script to its next
 * frame count. Three strikes lead to a restart when the restart number passed in is 0 or 1, and to
 * a notification and further looking when it is 2 or 7.
 */
#include "support/fake_desktop.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "watchdog/paint_judge.hpp"
#include "watchdog/paint_watchdog.hpp"
#include "watchdog/restarts.hpp"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <variant>

namespace tramil {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string PAGE = "http://localhost:3460/";

// Builds the look that a parsed answer would give. An empty `frames` stands for the null of a
// page's first probe; otherwise the value and its text are made from the same number.
PaintProbe probe(std::optional<int> frames, std::string visibility = "visible",
                 std::string href = PAGE) {
    std::optional<FrameCount> count;
    if (frames) {
        count = FrameCount{double(*frames), std::to_string(*frames)};
    }
    return PaintProbe{std::move(visibility), count, std::move(href)};
}

std::string not_painting(int strike, const std::string& detail) {
    return "ventana: está en pantalla y no pinta (" + std::to_string(strike) + " de 3): " + detail;
}
std::string frames(int count, const std::string& href = PAGE) {
    return std::to_string(count) + " fotogramas en 500 ms en " + href;
}

// Judges a sequence of looks; returns what was logged, with "RESTART" where a restart is due.
std::vector<std::string> judge_all(PaintJudge& judge, const std::vector<PaintLook>& looks) {
    std::vector<std::string> out;
    for (const PaintLook& look : looks) {
        PaintVerdict verdict = judge.judge(look);
        if (verdict.log_line) {
            out.push_back(*verdict.log_line);
        }
        if (verdict.restart) {
            out.emplace_back("RESTART");
        }
    }
    return out;
}

TEST(PaintJudge, ThreeBadLooksInARowAskForARestart) {
    PaintJudge judge;
    // The null count is passed over. 0 and 4 frames are strikes 1 and 2, 4 being the highest count
    // still taken as not painting. No answer is strike 3, and asking for the restart puts the
    // strikes back to 0.
    EXPECT_THAT(judge_all(judge, {probe(std::nullopt), probe(0), probe(4), NoAnswer{}}),
                ElementsAre(not_painting(1, frames(0)), not_painting(2, frames(4)),
                            not_painting(3, "la página no responde"), "RESTART"));
    EXPECT_EQ(judge.strikes(), 0u);
}

TEST(PaintJudge, APaintingPageIsLoggedOncePerAddressWithItsFrames) {
    PaintJudge judge;
    // 5 is the lowest count that passes as painting; it is silent here because its address was the
    // last one logged. Going to another address and back logs the first again: what matters is the
    // latest address, not whether it was seen before.
    EXPECT_THAT(judge_all(judge, {probe(30), probe(58), probe(5), probe(30, "visible", PAGE + "x"),
                                  probe(30)}),
                ElementsAre("ventana: pinta " + PAGE + " (" + frames(30) + ")",
                            "ventana: pinta " + PAGE + "x (" + frames(30, PAGE + "x") + ")",
                            "ventana: pinta " + PAGE + " (" + frames(30) + ")"));
}

TEST(PaintJudge, PaintingAndBeingOffScreenStartTheStrikesOver) {
    PaintJudge judge;
    // Two strikes are cleared by 20 frames and the next two by leaving the screen, so six bad
    // counts do not reach three in a row. Three off-screen looks log one line. The count after
    // them is judged at once, unlike the count after a dialog or a load.
    EXPECT_THAT(judge_all(judge, {probe(1), probe(2), probe(20), probe(1), probe(2), NotOnScreen{},
                                  NotOnScreen{}, NotOnScreen{}, probe(0), probe(0)}),
                ElementsAre(not_painting(1, frames(1)), not_painting(2, frames(2)),
                            "ventana: pinta " + PAGE + " (" + frames(20) + ")",
                            not_painting(1, frames(1)), not_painting(2, frames(2)),
                            std::string(NOT_ON_SCREEN_LINE), not_painting(1, frames(0)),
                            not_painting(2, frames(0))));
}

TEST(PaintJudge, AHiddenDocumentANewPageOrNoWindowChangeNothing) {
    PaintJudge judge;
    // The first and last looks strike. The four between neither add nor clear, so 3 frames is
    // strike 2 and not strike 1.
    EXPECT_THAT(judge_all(judge, {probe(0), probe(0, "hidden"), probe(std::nullopt), NoMainWindow{},
                                  probe(std::nullopt, "hidden"), probe(3)}),
                ElementsAre(not_painting(1, frames(0)), not_painting(2, frames(3))));
    EXPECT_EQ(judge.strikes(), 2u);
}

TEST(PaintJudge, AnOpenDialogNeitherStrikesNorRestartsHoweverLongItStays) {
    PaintJudge judge;
    std::vector<PaintLook> looks{probe(0), probe(0)};
    looks.insert(looks.end(), 10, DialogOpen{});
    // Closed: the first count covers the dialog and is not judged; then the watch resumes.
    looks.insert(looks.end(), {probe(1), probe(0), probe(30)});
    // The dialog clears the two strikes it finds: had they been kept, the 0 judged after it would
    // be the third and ask for a restart.
    EXPECT_THAT(judge_all(judge, looks),
                ElementsAre(not_painting(1, frames(0)), not_painting(2, frames(0)),
                            std::string(DIALOG_OPEN_LINE), not_painting(1, frames(0)),
                            "ventana: pinta " + PAGE + " (" + frames(30) + ")"));
}

TEST(PaintJudge, AProbeThatADialogHeldUpCostsOneStrikeAtMost) {
    PaintJudge judge;
    // The dialog opens while the probe waits for the page: no answer, then the dialog is seen.
    EXPECT_THAT(judge_all(judge, {probe(0), NoAnswer{}, DialogOpen{}, DialogOpen{}, probe(0),
                                  probe(0), probe(0)}),
                ElementsAre(not_painting(1, frames(0)), not_painting(2, "la página no responde"),
                            std::string(DIALOG_OPEN_LINE), not_painting(1, frames(0)),
                            not_painting(2, frames(0))));
    EXPECT_EQ(judge.strikes(), 2u);
}

TEST(PaintJudge, OnceGivenUpOnlyThreePaintingLooksInARowCount) {
    PaintJudge judge;
    judge.give_up();
    EXPECT_FALSE(judge.armed());
    // Two painting looks are cut off by leaving the screen, and a third by the hidden document and
    // null count, which leave an armed judge's strikes alone. The last two make a run of two, so
    // the next look is the third; it logs the rearming line and no painting line.
    EXPECT_THAT(
        judge_all(judge, {probe(0), NoAnswer{}, probe(30), probe(30), NotOnScreen{}, probe(30),
                          probe(30, "hidden"), probe(std::nullopt), probe(30), probe(30)}),
        IsEmpty());
    EXPECT_FALSE(judge.armed());
    EXPECT_THAT(judge_all(judge, {probe(30)}), ElementsAre(std::string(REARMED_LINE)));
    EXPECT_TRUE(judge.armed());
    EXPECT_EQ(judge.strikes(), 0u);
}

TEST(PaintJudge, ALoadUnderWayNeitherStrikesNorRestartsAndItsFirstCountIsNotJudged) {
    PaintJudge judge;
    std::vector<PaintLook> looks{probe(0), probe(0)};
    // A slow commit: many looks while the load is under way, said once.
    looks.insert(looks.end(), 8, Loading{});
    // The page it brought: its first count may cover the load and is not judged.
    looks.insert(looks.end(), {probe(0), probe(0), probe(30), Loading{}, Loading{}, probe(0)});
    // The first load clears two strikes; the next 0 is skipped and the one after is strike 1. The
    // loading line appears again for the second load because judged counts came between, and the
    // final 0 is skipped, which leaves no strikes.
    EXPECT_THAT(judge_all(judge, looks),
                ElementsAre(not_painting(1, frames(0)), not_painting(2, frames(0)),
                            std::string(LOADING_LINE), not_painting(1, frames(0)),
                            "ventana: pinta " + PAGE + " (" + frames(30) + ")",
                            std::string(LOADING_LINE)));
    EXPECT_EQ(judge.strikes(), 0u);
}

// The watchdog's loop against the fake layer: the window's page answers the probe with the next
// of `counts` (a number of frames, or null), and the sleep stands for the 5-second period. The
// loop ends by itself on a restart; an exhausted script ends it too.
class PaintWatchdogLoop : public ::testing::Test {
  protected:
    struct ScriptEnded {};

    void SetUp() override {
        desktop::WindowOptions options;
        options.url = PAGE;
        window = static_cast<testing::FakeWindow*>(backend.create_window(options));
        window->evaluator = [this](const std::string& script) {
            if (script != paint_probe_script()) {
                return Result<std::string>(Error{ErrorKind::Other, "unexpected script"});
            }
            // The sleep comes before the look and has already raised `looks`, so the first look
            // reads index 0. `at` throws if the loop probes before it has slept.
            std::optional<int> count = counts.at(looks - 1);
            return Result<std::string>("[\"visible\"," + (count ? std::to_string(*count) : "null") +
                                       ",\"" + PAGE + "\"]");
        };
    }

    // Runs the loop; true when it ended by itself (not by running out of script).
    bool run(std::uint32_t restarts) {
        WatchdogSleep sleep = [this](std::chrono::milliseconds pause) {
            pauses.push_back(pause);
            // Tested before the increment: with 4 counts, sleeps 1 to 4 allow a look and the fifth
            // ends the run. The pause is recorded first, so it shows in `pauses` too.
            if (looks == counts.size()) {
                throw ScriptEnded{};
            }
            ++looks;
        };
        try {
            run_paint_watchdog(backend, restarts, sleep);
        } catch (const ScriptEnded&) {
            return false;
        }
        backend.run_posted();
        return true;
    }

    testing::LogCapture log;
    testing::ScopedEnv restarts_env{RESTARTS_VARIABLE, std::nullopt};
    testing::FakeBackend backend;
    testing::FakeWindow* window = nullptr;
    std::vector<std::optional<int>> counts;
    // Looks allowed so far; a test that calls `run` twice must set it back to 0.
    std::size_t looks = 0;
    std::vector<std::chrono::milliseconds> pauses;
};

TEST_F(PaintWatchdogLoop, AFrozenPageRestartsTheAppWithTheCounterSet) {
    // null is no strike, so the restart comes at the fourth look, after four pauses.
    counts = {std::nullopt, 0, 0, 0};
    ASSERT_TRUE(run(0));
    EXPECT_THAT(log.messages(),
                ElementsAre(not_painting(1, frames(0)), not_painting(2, frames(0)),
                            not_painting(3, frames(0)),
                            "ventana: no pinta; la app se abre de nuevo (vez 1 de 2)"));
    EXPECT_EQ(backend.restarts, 1);
    EXPECT_THAT(backend.restart_environment, Contains("TRAMIL_RESTARTS=1"));
    EXPECT_EQ(std::getenv(RESTARTS_VARIABLE), nullptr) << "the running process keeps its own";
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(4, 5s));
}

TEST_F(PaintWatchdogLoop, TheSecondProcessOfAChainRestartsForTheLastTime) {
    counts = {0, 0, 0};
    ASSERT_TRUE(run(1));
    EXPECT_EQ(log.messages().back(), "ventana: no pinta; la app se abre de nuevo (vez 2 de 2)");
    EXPECT_EQ(backend.restarts, 1);
    EXPECT_THAT(backend.restart_environment, Contains("TRAMIL_RESTARTS=2"));
}

TEST_F(PaintWatchdogLoop, TheThirdProcessGivesUpSaysSoAndKeepsRunning) {
    for (std::uint32_t restarts : {2u, 7u}) {
        // The third look gives up; the two bad ones after it log nothing, which is why the give-up
        // line is still the last.
        counts = {0, 0, 0, 0, 0};
        looks = 0;
        EXPECT_FALSE(run(restarts)) << "the watchdog goes on looking";
        EXPECT_EQ(log.messages().back(),
                  "ventana: sigue sin pintar tras abrir la app " + std::to_string(restarts) +
                      " veces; no se insiste. Sal de la app y ábrela otra vez");
        ASSERT_FALSE(backend.notifications().empty());
        EXPECT_EQ(backend.notifications().back(),
                  std::make_pair(std::string(GAVE_UP_TITLE),
                                 "La ventana sigue sin pintar tras abrir la app " +
                                     std::to_string(restarts) +
                                     " veces. Sal de la app y ábrela otra vez."));
    }
    EXPECT_EQ(backend.notifications().size(), 2u) << "one notification each time";
    EXPECT_EQ(backend.restarts, 0);
    EXPECT_EQ(std::getenv(RESTARTS_VARIABLE), nullptr);
    EXPECT_FALSE(backend.exit_code);
}

TEST_F(PaintWatchdogLoop, APageThatPaintsAgainForThreeLooksArmsTheWatchdogAgain) {
    // Gives up; a painting look broken by a bad one; three in a row arm it; three bad looks give
    // up again, with a second notification, and no restart ever.
    counts = {0, 0, 0, 30, 0, 30, 30, 30, 30, 0, 0, 0, 30, 30};
    // Looks 1 to 3 strike and give up. Look 4 paints but look 5 breaks the run; looks 6 to 8
    // rearm. Look 9 is the first to log the page, 10 to 12 strike again, and 13 and 14 are one
    // short of rearming.
    EXPECT_FALSE(run(2));
    std::string give_up = "ventana: sigue sin pintar tras abrir la app 2 veces; no se insiste. "
                          "Sal de la app y ábrela otra vez";
    EXPECT_THAT(log.messages(),
                ElementsAre(not_painting(1, frames(0)), not_painting(2, frames(0)),
                            not_painting(3, frames(0)), give_up, std::string(REARMED_LINE),
                            "ventana: pinta " + PAGE + " (" + frames(30) + ")",
                            not_painting(1, frames(0)), not_painting(2, frames(0)),
                            not_painting(3, frames(0)), give_up));
    EXPECT_EQ(backend.notifications().size(), 2u);
    EXPECT_EQ(backend.restarts, 0);
}

TEST_F(PaintWatchdogLoop, APaintingPageKeepsTheWatchdogGoing) {
    counts = {std::nullopt, 40, 41, 2, 60, 60, 1, 1};
    EXPECT_FALSE(run(0));
    // 40 logs the page and 41 does not. After the strike at 2 frames, 60 logs the same address
    // again, so the recovery shows in the log. The script ends on two strikes, one short of a
    // restart.
    EXPECT_THAT(log.messages(),
                ElementsAre("ventana: pinta " + PAGE + " (" + frames(40) + ")",
                            not_painting(1, frames(2)),
                            "ventana: pinta " + PAGE + " (" + frames(60) + ")",
                            not_painting(1, frames(1)), not_painting(2, frames(1))));
    EXPECT_EQ(backend.restarts, 0);
}

TEST_F(PaintWatchdogLoop, AHiddenWindowIsLoggedOnceAndNeverProbed) {
    window->on_screen = false;
    // The values are not read, as no probe is sent; their number sets how many looks there are.
    counts = {0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(run(0));
    EXPECT_THAT(log.messages(), ElementsAre(std::string(NOT_ON_SCREEN_LINE)));
    EXPECT_THAT(window->calls, IsEmpty());
    EXPECT_EQ(backend.restarts, 0);
}

TEST_F(PaintWatchdogLoop, AnOpenDialogIsNeverProbedNorAnswered) {
    window->dialog_open = true;
    counts = std::vector<std::optional<int>>(12, 0);
    EXPECT_FALSE(run(0));
    EXPECT_THAT(log.messages(), ElementsAre(std::string(DIALOG_OPEN_LINE)));
    EXPECT_THAT(window->calls, IsEmpty()) << "nothing is evaluated in the page";
    EXPECT_EQ(backend.restarts, 0);
}

TEST_F(PaintWatchdogLoop, ALoadThatLastsIsNeverProbedNorStruck) {
    window->loading = true;
    counts = std::vector<std::optional<int>>(12, 0);
    EXPECT_FALSE(run(0));
    EXPECT_THAT(log.messages(), ElementsAre(std::string(LOADING_LINE)));
    EXPECT_THAT(window->calls, IsEmpty()) << "nothing is evaluated in the page on its way out";
    EXPECT_EQ(backend.restarts, 0);
}

TEST_F(PaintWatchdogLoop, WithoutAMainWindowItOnlyWaits) {
    // Destroys the window, so `window` must not be used from here on.
    backend.windows.clear();
    counts = {0, 0, 0, 0};
    EXPECT_FALSE(run(0));
    EXPECT_THAT(log.messages(), IsEmpty());
    EXPECT_EQ(pauses.size(), 5u);
}

} // namespace
} // namespace tramil
