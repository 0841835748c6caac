/*
 * Checks when an open page counts as out of date against the server, what is logged about it, and
 * how often it is reloaded before the check gives up. `version_label` words a version and code,
 * `stale_reason` returns a sentence carrying such labels or nothing, and `judge_page` answers with
 * a log line around that sentence and a verdict on reloading. The first two are tested call by
 * call, whereas the `JudgePage` tests pass one `VersionCheckState` through a run of calls, so the
 * order of calls matters there. Time and lost loads are handed in as plain values, so ten minutes
 * go by without waiting.
 */
#include "status/version_check.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace tramil {
namespace {

// Both prefixes stop before the first label, so the table test can tell the two reasons apart
// without depending on the labels that follow.
const std::string CHANGED_PREFIX = "porque el panel cambió (de ";
const std::string RESTARTED_PREFIX = "porque el panel volvió a arrancar (";

// The four arguments vary from test to test; `ready_state` is fixed at "complete" because
// `judge_page` does nothing for the other states tried below. Leaving `hold` out gives an empty
// optional, a page that nothing holds back.
PageIdentity page_with(std::optional<std::string> code, std::optional<std::string> version,
                       std::optional<std::string> run, std::optional<std::string> hold = {}) {
    PageIdentity page;
    page.href = "http://localhost:3460/";
    page.ready_state = "complete";
    page.code = std::move(code);
    page.version = std::move(version);
    page.run = std::move(run);
    page.hold = std::move(hold);
    return page;
}

// Leaving `settled` out gives a record with no value for it, which the table below expects to act
// like true in every row, not like false.
Served server(std::string code, std::optional<std::string> version, std::optional<std::string> run,
              std::optional<bool> settled = std::nullopt) {
    return Served{std::move(code), std::move(version), std::move(run), settled};
}

// In the last row ñ and ú take two bytes each in UTF-8, so the first eight characters are ten
// bytes; a cut at eight bytes would give "ñandúe" instead of "ñandúesg".
TEST(VersionLabel, NamesWhatIsKnownWithTheFirstEightCharactersOfTheCode) {
    using Opt = std::optional<std::string>;
    // The first two columns have the same type, so the compiler would not notice them swapped:
    // version comes first, then code, in step with the call below.
    const std::tuple<Opt, Opt, std::string> cases[] = {
        {std::nullopt, std::nullopt, "una versión antigua"},
        {std::nullopt, "abcdef0123456789", "código abcdef01"},
        {std::nullopt, "abc", "código abc"},
        {"2.1.0", std::nullopt, "2.1.0"},
        {"2.1.0", "abcdef0123456789", "2.1.0 (abcdef01)"},
        {"2.1.0", "12345678", "2.1.0 (12345678)"},
        {std::nullopt, "ñandúesgrande", "código ñandúesg"}, // characters, not bytes
    };
    for (const auto& [version, code, label] : cases) {
        EXPECT_EQ(version_label(version, code), label);
    }
}

// Every combination of the page's code and run against the server's run and settled flag.
enum class PageCode { Absent, Same, Other };
// Same and Other are measured against "r1", the run the server reports when it reports one, so
// they keep their meaning in rows where `ServerRun` is Absent.
enum class PageRun { Absent, Same, Other };
enum class ServerRun { Absent, Present };
enum class Settled { Absent, True, False };
enum class Stale { No, Changed, Restarted };

// One row: four inputs and the expected outcome. Each column has its own enum class, so two values
// in the wrong order do not compile.
struct StaleCase {
    PageCode page_code;
    PageRun page_run;
    ServerRun server_run;
    Settled settled;
    Stale stale;
};

TEST(StaleReason, EveryCombinationOfCodeRunAndSettled) {
    // All 3 * 3 * 2 * 3 = 54 rows follow a few rules. With the same code the outcome is Restarted
    // when the server has a run and the page's is absent or different, else No, whatever `settled`
    // says. With another code or none it is Changed, unless `settled` is false and the server
    // either has no run or has the page's own; then it is No.
    const StaleCase cases[] = {
        {PageCode::Absent, PageRun::Absent, ServerRun::Absent, Settled::Absent, Stale::Changed},
        {PageCode::Absent, PageRun::Absent, ServerRun::Absent, Settled::True, Stale::Changed},
        {PageCode::Absent, PageRun::Absent, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Absent, PageRun::Absent, ServerRun::Present, Settled::Absent, Stale::Changed},
        {PageCode::Absent, PageRun::Absent, ServerRun::Present, Settled::True, Stale::Changed},
        {PageCode::Absent, PageRun::Absent, ServerRun::Present, Settled::False, Stale::Changed},
        {PageCode::Absent, PageRun::Same, ServerRun::Absent, Settled::Absent, Stale::Changed},
        {PageCode::Absent, PageRun::Same, ServerRun::Absent, Settled::True, Stale::Changed},
        {PageCode::Absent, PageRun::Same, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Absent, PageRun::Same, ServerRun::Present, Settled::Absent, Stale::Changed},
        {PageCode::Absent, PageRun::Same, ServerRun::Present, Settled::True, Stale::Changed},
        {PageCode::Absent, PageRun::Same, ServerRun::Present, Settled::False, Stale::No},
        {PageCode::Absent, PageRun::Other, ServerRun::Absent, Settled::Absent, Stale::Changed},
        {PageCode::Absent, PageRun::Other, ServerRun::Absent, Settled::True, Stale::Changed},
        {PageCode::Absent, PageRun::Other, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Absent, PageRun::Other, ServerRun::Present, Settled::Absent, Stale::Changed},
        {PageCode::Absent, PageRun::Other, ServerRun::Present, Settled::True, Stale::Changed},
        {PageCode::Absent, PageRun::Other, ServerRun::Present, Settled::False, Stale::Changed},
        {PageCode::Same, PageRun::Absent, ServerRun::Absent, Settled::Absent, Stale::No},
        {PageCode::Same, PageRun::Absent, ServerRun::Absent, Settled::True, Stale::No},
        {PageCode::Same, PageRun::Absent, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Same, PageRun::Absent, ServerRun::Present, Settled::Absent, Stale::Restarted},
        {PageCode::Same, PageRun::Absent, ServerRun::Present, Settled::True, Stale::Restarted},
        {PageCode::Same, PageRun::Absent, ServerRun::Present, Settled::False, Stale::Restarted},
        {PageCode::Same, PageRun::Same, ServerRun::Absent, Settled::Absent, Stale::No},
        {PageCode::Same, PageRun::Same, ServerRun::Absent, Settled::True, Stale::No},
        {PageCode::Same, PageRun::Same, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Same, PageRun::Same, ServerRun::Present, Settled::Absent, Stale::No},
        {PageCode::Same, PageRun::Same, ServerRun::Present, Settled::True, Stale::No},
        {PageCode::Same, PageRun::Same, ServerRun::Present, Settled::False, Stale::No},
        {PageCode::Same, PageRun::Other, ServerRun::Absent, Settled::Absent, Stale::No},
        {PageCode::Same, PageRun::Other, ServerRun::Absent, Settled::True, Stale::No},
        {PageCode::Same, PageRun::Other, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Same, PageRun::Other, ServerRun::Present, Settled::Absent, Stale::Restarted},
        {PageCode::Same, PageRun::Other, ServerRun::Present, Settled::True, Stale::Restarted},
        {PageCode::Same, PageRun::Other, ServerRun::Present, Settled::False, Stale::Restarted},
        {PageCode::Other, PageRun::Absent, ServerRun::Absent, Settled::Absent, Stale::Changed},
        {PageCode::Other, PageRun::Absent, ServerRun::Absent, Settled::True, Stale::Changed},
        {PageCode::Other, PageRun::Absent, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Other, PageRun::Absent, ServerRun::Present, Settled::Absent, Stale::Changed},
        {PageCode::Other, PageRun::Absent, ServerRun::Present, Settled::True, Stale::Changed},
        {PageCode::Other, PageRun::Absent, ServerRun::Present, Settled::False, Stale::Changed},
        {PageCode::Other, PageRun::Same, ServerRun::Absent, Settled::Absent, Stale::Changed},
        {PageCode::Other, PageRun::Same, ServerRun::Absent, Settled::True, Stale::Changed},
        {PageCode::Other, PageRun::Same, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Other, PageRun::Same, ServerRun::Present, Settled::Absent, Stale::Changed},
        {PageCode::Other, PageRun::Same, ServerRun::Present, Settled::True, Stale::Changed},
        {PageCode::Other, PageRun::Same, ServerRun::Present, Settled::False, Stale::No},
        {PageCode::Other, PageRun::Other, ServerRun::Absent, Settled::Absent, Stale::Changed},
        {PageCode::Other, PageRun::Other, ServerRun::Absent, Settled::True, Stale::Changed},
        {PageCode::Other, PageRun::Other, ServerRun::Absent, Settled::False, Stale::No},
        {PageCode::Other, PageRun::Other, ServerRun::Present, Settled::Absent, Stale::Changed},
        {PageCode::Other, PageRun::Other, ServerRun::Present, Settled::True, Stale::Changed},
        {PageCode::Other, PageRun::Other, ServerRun::Present, Settled::False, Stale::Changed},
    };
    for (const auto& c : cases) {
        // The server's code is fixed at "srv" and its run, when present, at "r1", so Same becomes
        // those very texts and Other becomes "old" and "r0".
        PageIdentity page = page_with(
            c.page_code == PageCode::Absent
                ? std::nullopt
                : std::optional<std::string>(c.page_code == PageCode::Same ? "srv" : "old"),
            std::nullopt,
            c.page_run == PageRun::Absent
                ? std::nullopt
                : std::optional<std::string>(c.page_run == PageRun::Same ? "r1" : "r0"));
        Served served = server(
            "srv", std::nullopt,
            c.server_run == ServerRun::Present ? std::optional<std::string>("r1") : std::nullopt,
            c.settled == Settled::Absent ? std::nullopt
                                         : std::optional<bool>(c.settled == Settled::True));
        std::optional<std::string> reason = stale_reason(page, served);
        // The row number counts from 0 and comes from the element's address, so `c` has to stay a
        // reference into `cases`; the address of a copy would say nothing about the row.
        std::string where = "row " + std::to_string(&c - cases);
        switch (c.stale) {
        case Stale::No:
            EXPECT_EQ(reason, std::nullopt) << where;
            break;
        case Stale::Changed:
            // ASSERT leaves the test at once when there is no reason, which keeps the next line
            // from dereferencing an empty optional; the rows after it are then not checked.
            ASSERT_TRUE(reason) << where;
            EXPECT_TRUE(reason->starts_with(CHANGED_PREFIX)) << where << ": " << *reason;
            break;
        case Stale::Restarted:
            ASSERT_TRUE(reason) << where;
            EXPECT_TRUE(reason->starts_with(RESTARTED_PREFIX)) << where << ": " << *reason;
            break;
        }
    }
}

TEST(StaleReason, TheReasonsCarryThePagesAndTheServersLabels) {
    // The twelve-character codes are cut to eight in the text, with the page's label first and the
    // server's second.
    EXPECT_EQ(stale_reason(page_with("aaaaaaaaaaaa", "1.0.0", "r0"),
                           server("bbbbbbbbbbbb", "1.1.0", "r1")),
              "porque el panel cambió (de 1.0.0 (aaaaaaaa) a 1.1.0 (bbbbbbbb))");
    // A page with neither code nor version still gets a label, and a server with only a code is
    // named by that.
    EXPECT_EQ(stale_reason(page_with(std::nullopt, std::nullopt, std::nullopt),
                           server("bbbbbbbbbbbb", std::nullopt, std::nullopt)),
              "porque el panel cambió (de una versión antigua a código bbbbbbbb)");
    // Code and version agree and only the run differs, r0 against r1, so one label is enough.
    EXPECT_EQ(stale_reason(page_with("c0ffee", "2.0", "r0"), server("c0ffee", "2.0", "r1")),
              "porque el panel volvió a arrancar (2.0 (c0ffee))");
    EXPECT_EQ(
        stale_reason(page_with("c0ffee", std::nullopt, "r0"), server("c0ffee", std::nullopt, "r1")),
        "porque el panel volvió a arrancar (código c0ffee)");
}

// GoogleTest builds a fresh fixture for each test, so `state` starts anew and holds only what that
// test's own calls put there. `old_page` differs from `served` in code as well as in run, and the
// code decides: the reason is the changed one, not the restart.
class JudgePage : public ::testing::Test {
  protected:
    PageIdentity old_page = page_with("old", "1.0", "r0");
    Served served = server("new", "2.0", "r1");
    // Has to agree with the values of `old_page` and `served` above, since the expected log lines
    // are built around it.
    const std::string changed = "porque el panel cambió (de 1.0 (old) a 2.0 (new))";
    VersionCheckState state;
};

TEST_F(JudgePage, NothingWithoutAServerRecordOrBeforeTheLoadIsComplete) {
    EXPECT_FALSE(judge_page(state, old_page, std::nullopt).log_line);
    // An empty ready state counts as not complete, just like the two loading stages.
    for (const char* ready : {"loading", "interactive", ""}) {
        PageIdentity loading = old_page;
        loading.ready_state = ready;
        VersionVerdict verdict = judge_page(state, loading, served);
        EXPECT_FALSE(verdict.log_line) << ready;
        EXPECT_FALSE(verdict.reload) << ready;
    }
    // None of the four calls left an entry, so checks made while a page is loading do not use up
    // its reloads.
    EXPECT_TRUE(state.keys.empty());
}

TEST_F(JudgePage, APageThatIsTheServersIsLeftAlone) {
    // Code and run are both the server's own, so there is no reason to reload and nothing to log.
    VersionVerdict verdict = judge_page(state, page_with("new", "2.0", "r1"), served);
    EXPECT_FALSE(verdict.log_line);
    EXPECT_FALSE(verdict.reload);
}

TEST_F(JudgePage, AHoldDelaysTheReloadWithOneLineUntilItIsReleased) {
    PageIdentity held = old_page;
    held.hold = "subiendo un vídeo";
    // The line gives the reason for the reload and then the page's own hold text, so the log tells
    // what is being waited for.
    const std::string hold_line =
        "página: se recargará " + changed + ", en cuanto se pueda: subiendo un vídeo";
    VersionVerdict first = judge_page(state, held, served);
    EXPECT_EQ(first.log_line, hold_line);
    EXPECT_FALSE(first.reload);
    VersionVerdict again = judge_page(state, held, served);
    EXPECT_FALSE(again.log_line); // the same line is not repeated
    EXPECT_FALSE(again.reload);

    // Page and server are as before but the hold text is another, so the line differs from the
    // last one and is logged.
    held.hold = "otro motivo";
    EXPECT_EQ(judge_page(state, held, served).log_line,
              "página: se recargará " + changed + ", en cuanto se pueda: otro motivo");

    held.hold = ""; // released: an empty text holds nothing
    VersionVerdict released = judge_page(state, held, served);
    EXPECT_EQ(released.log_line, "página: recargada " + changed);
    EXPECT_TRUE(released.reload);
}

TEST_F(JudgePage, ReloadsThreeTimesForOneServerStateThenGivesUpOnce) {
    // The page stays stale after each call, as if the reload had brought back the old code. Unlike
    // the hold line, the reload line is logged on all three calls although its text is the same.
    for (int reload = 1; reload <= 3; ++reload) {
        VersionVerdict verdict = judge_page(state, old_page, served);
        EXPECT_EQ(verdict.log_line, "página: recargada " + changed) << reload;
        EXPECT_TRUE(verdict.reload) << reload;
    }
    VersionVerdict fourth = judge_page(state, old_page, served);
    EXPECT_EQ(fourth.log_line, give_up_reloading_line());
    EXPECT_FALSE(fourth.reload);
    // Once given up, the same server state yields neither a line nor a reload, so repeated checks
    // do not fill the log.
    for (int later = 0; later < 5; ++later) {
        VersionVerdict verdict = judge_page(state, old_page, served);
        EXPECT_FALSE(verdict.log_line);
        EXPECT_FALSE(verdict.reload);
    }
}

TEST_F(JudgePage, ANewRunOrCodeStartsANewSeries) {
    // Three reloads and the give-up use up the series for code "new" with run "r1".
    for (int i = 0; i < 4; ++i) {
        judge_page(state, old_page, served);
    }
    // Each entry differs from the state before it in one part: first the run, then the code, then
    // the run goes absent. Each gets three reloads of its own and is refused a fourth, so both
    // code and run set one series apart from another.
    const Served next_states[] = {server("new", "2.0", "r2"), server("newer", "2.0", "r2"),
                                  server("newer", "2.0", std::nullopt)};
    for (const Served& next : next_states) {
        for (int reload = 1; reload <= 3; ++reload) {
            EXPECT_TRUE(judge_page(state, old_page, next).reload) << next.code << reload;
        }
        EXPECT_FALSE(judge_page(state, old_page, next).reload) << next.code;
    }
}

TEST_F(JudgePage, AHoldInTheMiddleOfASeriesDoesNotResetIt) {
    judge_page(state, old_page, served);
    PageIdentity held = old_page;
    held.hold = "espera";
    // The held check asks for no reload and does not use one up either: one before it and two
    // after it make the three.
    EXPECT_FALSE(judge_page(state, held, served).reload);
    EXPECT_TRUE(judge_page(state, old_page, served).reload);  // second
    EXPECT_TRUE(judge_page(state, old_page, served).reload);  // third
    EXPECT_FALSE(judge_page(state, old_page, served).reload); // gives up
}

TEST_F(JudgePage, AReloadWhoseLoadWasLostIsNotCounted) {
    using namespace std::chrono_literals;
    // The time is moved on by hand from the clock's zero point, so nothing here really waits.
    VersionClock::time_point t{};
    // The first two reloads each land on a lost load (an error answer, no commit in time).
    std::vector<bool> reloads;
    // A running total of lost loads as seen at each check, not a loss per check. Where it rises,
    // from 0 to 1 and from 1 to 2, the reload just before does not count. So five reloads are made
    // for three counted ones, and the sixth check gives up.
    const std::uint64_t lost[] = {0, 1, 2, 2, 2, 2};
    for (std::uint64_t lost_loads : lost) {
        reloads.push_back(judge_page(state, old_page, served, {t, lost_loads}).reload);
        t += 15s;
    }
    EXPECT_EQ(reloads, (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(state.last_message, give_up_reloading_line());
}

TEST_F(JudgePage, AServerGoingBackAndForthGetsThreeReloadsPerStateThenGivesUpOnce) {
    using namespace std::chrono_literals;
    const Served builds[] = {server("new", "2.0", "r1"), server("newer", "2.1", "r2")};
    VersionClock::time_point t{};
    std::vector<std::string> lines;
    int reloads = 0;
    // Six checks fall on each build. Cycles 0 to 5 reload, three per build; cycle 6 is the fourth
    // for the first build and logs the give-up line; cycles 7 to 11 say nothing. That makes 6
    // reloads and 7 lines.
    for (int cycle = 0; cycle < 12; ++cycle) {
        VersionVerdict verdict = judge_page(state, old_page, builds[cycle % 2], {t, 0});
        reloads += verdict.reload ? 1 : 0;
        if (verdict.log_line) {
            lines.push_back(*verdict.log_line);
        }
        t += 15s;
    }
    EXPECT_EQ(reloads, 6);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.back(), give_up_reloading_line());
    EXPECT_EQ(std::ranges::count(lines, give_up_reloading_line()), 1);
    // Coming back to a build finds its old entry again instead of adding another, so twelve checks
    // leave two entries.
    EXPECT_EQ(state.keys.size(), 2u);
}

TEST_F(JudgePage, OnceGivenUpNoStateItRemembersIsReloadedAgain) {
    using namespace std::chrono_literals;
    // The server's answers as a check every 15 s sees a switch every 2 s: not in strict turn.
    const Served a = server("new", "2.0", "r1");
    const Served b = server("newer", "2.1", "r2");
    // b is reloaded at positions 0, 1 and 4 and a at 2 and 3, five in all. Position 5 is the
    // fourth sight of b and gives up. From then on a is refused as well, although it has had only
    // two of its three reloads.
    const Served* seen[] = {&b, &b, &a, &a, &b, &b, &a, &a, &b, &a, &a, &b};
    VersionClock::time_point t{};
    std::vector<std::string> lines;
    int reloads = 0;
    int reloads_after_giving_up = 0;
    for (const Served* answer : seen) {
        VersionVerdict verdict = judge_page(state, old_page, *answer, {t, 0});
        // Looked up before this verdict's own line is added, so the second counter takes in only
        // the checks after the one that gave up.
        bool given_up = std::ranges::count(lines, give_up_reloading_line()) > 0;
        reloads += verdict.reload ? 1 : 0;
        reloads_after_giving_up += verdict.reload && given_up ? 1 : 0;
        if (verdict.log_line) {
            lines.push_back(*verdict.log_line);
        }
        t += 15s;
    }
    EXPECT_EQ(reloads, 5);
    EXPECT_EQ(reloads_after_giving_up, 0);
    EXPECT_EQ(std::ranges::count(lines, give_up_reloading_line()), 1);
    // A build not seen before is another series.
    EXPECT_TRUE(judge_page(state, old_page, server("newest", "2.2", "r3"), {t, 0}).reload);
}

TEST_F(JudgePage, AStateNotSeenForTenMinutesStartsAgain) {
    using namespace std::chrono_literals;
    const Served other = server("newer", "2.1", "r2");
    VersionClock::time_point t{};
    // Three reloads at 0, 15 and 30 s, then the give-up at 45 s; `t` ends at 60 s.
    for (int i = 0; i < 4; ++i) {
        judge_page(state, old_page, served, {t, 0});
        t += 15s;
    }
    EXPECT_FALSE(judge_page(state, old_page, served, {t, 0}).reload) << "given up";
    // Another state for ten minutes and a second: the first one's count is forgotten.
    VersionClock::time_point last_seen = t;
    EXPECT_TRUE(judge_page(state, old_page, other, {t + 1s, 0}).reload);
    // Exactly ten minutes since the last sight still counts as remembered. This check is itself a
    // sight of the state, so the ten minutes start over from here.
    EXPECT_FALSE(judge_page(state, old_page, served, {last_seen + 10min, 0}).reload)
        << "still remembered at ten minutes";
    last_seen += 10min;
    // One second more than ten minutes after the check above, the old count is gone and a reload
    // is given again.
    EXPECT_TRUE(judge_page(state, old_page, served, {last_seen + 10min + 1s, 0}).reload);
}

TEST_F(JudgePage, OnlySoManyStatesAreRemembered) {
    using namespace std::chrono_literals;
    VersionClock::time_point t{};
    // Three times as many distinct codes as may be kept, each seen once.
    for (std::size_t i = 0; i < 3 * MAX_KEYS; ++i) {
        judge_page(state, old_page, server("b" + std::to_string(i), "2.0", "r1"), {t, 0});
        t += 1s;
    }
    EXPECT_EQ(state.keys.size(), MAX_KEYS);
    // The latest state is among those kept and sits at the back; as `i` counts from 0, its number
    // is 3 * MAX_KEYS - 1.
    EXPECT_EQ(state.keys.back().key.code, "b" + std::to_string(3 * MAX_KEYS - 1));
}

} // namespace
} // namespace tramil
