/*
 * Checks the order of probes, pauses and the launchd request in run_opening_sequence, with no
 * network and no real waiting. A Script supplies the steps, answers from a list and records each
 * call, so a test compares the whole run as a list of words. The first pass is four probes; if all
 * fail, the address is the default and launchd may be asked, a kickstart and a longer second pass
 * follow.
 */
#include "boot/opening_sequence.hpp"
#include "support/result_text.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace tramil {
namespace {

// A scripted run: the probe answers from a list (the last entry repeats), every call is recorded.
class Script {
  public:
    // In both arguments nullopt stands for success and a text for a failure with that message.
    explicit Script(std::vector<std::optional<std::string>> probes,
                    std::optional<std::string> kickstart_result = std::nullopt)
        : probes(std::move(probes)), kickstart_result(std::move(kickstart_result)) {}

    std::vector<std::optional<std::string>> probes;
    std::optional<std::string> kickstart_result;
    std::vector<std::string> calls;
    std::size_t next_probe = 0;

    // The steps capture this, so the Script must outlive them. may_ask_launchd is left at its
    // default, under which run(true) does reach the kickstart.
    OpeningSteps steps() {
        return {
            [this] {
                calls.push_back("probe");
                // The index stops at the last entry while next_probe goes on counting: with five
                // answers, the sixth probe gets the fifth again. The list must not be empty, since
                // size() - 1 would wrap around.
                auto r = probes[std::min(next_probe, probes.size() - 1)];
                ++next_probe;
                return outcome_of(r);
            },
            [this] {
                calls.push_back("kickstart");
                return outcome_of(kickstart_result);
            },
            [this](std::chrono::milliseconds d) {
                calls.push_back("sleep " + std::to_string(d.count()));
            },
        };
    }
    std::optional<std::string> run(bool is_default) {
        return failure_text(run_opening_sequence(
            "es.tramil.tramil.ui", is_default, [this] { calls.push_back("starting"); }, steps()));
    }
};

const std::optional<std::string> DOWN =
    "No hay nada escuchando en http://localhost:3460 (conexión rechazada).";
const std::optional<std::string> BUSY =
    "El servidor de http://localhost:3460 contestó con un error (HTTP 503).";

// Three pauses between four probes, 1.75 s in all, and none after the last probe.
std::vector<std::string> first_pass() {
    return {"probe", "sleep 250", "probe", "sleep 500", "probe", "sleep 1000", "probe"};
}

// Either failure comes back word for word, with no sentence about launchd added, because launchd
// was never involved.
TEST(OpeningSequence, WhenLaunchdMayNotBeAskedTheFirstPassSaysWhatThePanelAnswered) {
    for (const auto& answer : {BUSY, DOWN}) {
        Script s{{answer}};
        int asked = 0;
        OpeningSteps steps = s.steps();
        steps.may_ask_launchd = [&] {
            ++asked;
            return false;
        };
        std::optional<std::string> result = failure_text(run_opening_sequence(
            "es.tramil.tramil.ui", true, [&] { s.calls.push_back("starting"); }, steps));
        EXPECT_EQ(result, answer);
        EXPECT_EQ(s.calls, first_pass()) << "neither starting nor kickstart";
        EXPECT_EQ(asked, 1);
    }
}

TEST(OpeningSequence, ThePermissionIsAskedOnlyWhenLaunchdWouldBe) {
    Script up{{std::nullopt}};
    OpeningSteps steps = up.steps();
    int asked = 0;
    // Counts the question and grants it, so a kickstart is held back by the other conditions and
    // not by a refusal.
    steps.may_ask_launchd = [&] { return ++asked > 0; };
    EXPECT_EQ(failure_text(run_opening_sequence(
                  "x", true, [] {}, steps)),
              std::nullopt);
    Script other{{DOWN}};
    steps = other.steps();
    steps.may_ask_launchd = [&] { return ++asked > 0; };
    EXPECT_EQ(failure_text(run_opening_sequence(
                  "x", false, [] {}, steps)),
              DOWN);
    EXPECT_EQ(asked, 0) << "the panel answered, or the address is not the default";
}

TEST(OpeningSequence, ThePanelAnsweringAtOnceNeedsOneProbe) {
    Script s{{std::nullopt}};
    EXPECT_EQ(s.run(true), std::nullopt);
    EXPECT_EQ(s.calls, std::vector<std::string>{"probe"});
}

TEST(OpeningSequence, ThePanelComingUpDuringTheSecondPass) {
    // Four failures use up the first pass and two more fall in the second, so the seventh probe,
    // the third after the kickstart, succeeds and ends the run.
    Script s{{DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, std::nullopt}};
    EXPECT_EQ(s.run(true), std::nullopt);
    auto expected = first_pass();
    expected.insert(expected.end(), {"starting", "kickstart", "probe", "sleep 500", "probe",
                                     "sleep 1000", "probe"});
    EXPECT_EQ(s.calls, expected);
}

TEST(OpeningSequence, AnotherOriginNeverAsksLaunchd) {
    Script s{{DOWN}};
    EXPECT_EQ(s.run(false), DOWN);
    EXPECT_EQ(s.calls, first_pass());
}

// A failed request skips the second pass: nothing was started, so there is nothing to wait for,
// and the text keeps the first pass's failure.
TEST(OpeningSequence, AFailedLaunchRequestIsAppendedToTheFirstPassFailure) {
    Script s{{DOWN}, "launchctl terminó con el código 5."};
    EXPECT_EQ(s.run(true), *DOWN +
                               " Se pidió a launchd que arrancara el servicio es.tramil.tramil.ui "
                               "y no pudo: launchctl terminó con el código 5.");
    auto expected = first_pass();
    expected.insert(expected.end(), {"starting", "kickstart"});
    EXPECT_EQ(s.calls, expected);
}

TEST(OpeningSequence, ThePanelStillSilentAfterTheLaunchNamesTheSecondPassFailure) {
    // Only the first pass sees DOWN; from the fifth probe on the answer is BUSY, which shows which
    // pass the message quotes.
    Script s{{DOWN, DOWN, DOWN, DOWN, BUSY}};
    EXPECT_EQ(s.run(true), *BUSY + " Se pidió a launchd que arrancara el servicio "
                                   "es.tramil.tramil.ui, pero el panel sigue sin responder.");
    auto expected = first_pass();
    expected.insert(expected.end(), {"starting", "kickstart", "probe"});
    // The second pass makes six probes with 11.5 s of pauses, growing up to 4 s.
    for (int pause : {500, 1000, 2000, 4000, 4000}) {
        expected.push_back("sleep " + std::to_string(pause));
        expected.push_back("probe");
    }
    EXPECT_EQ(s.calls, expected);
}

} // namespace
} // namespace tramil
