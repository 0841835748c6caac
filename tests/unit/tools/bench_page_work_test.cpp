// bench/page_work.py, the script with which the window bench has Chromium's page do Tramil's idle
// work: what it reads from the sources is what Tramil runs, and the page runs it as often.
#include "panel/page_identity.hpp"
#include "panel/served_version.hpp"
#include "status/poller_cycle.hpp"
#include "status/poller_pacing.hpp"
#include "support/temp_dir.hpp"
#include "tools/program_runs.hpp"
#include "watchdog/paint_probe.hpp"
#include "watchdog/paint_watchdog.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace tramil::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = TRAMIL_SOURCE_DIR;
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr const char* NODE = "/usr/bin/node";

ProgramRun page_work(const std::string& mode) {
    std::vector<std::string> argv = {PYTHON, (SOURCE / "bench/page_work.py").string()};
    if (!mode.empty()) {
        argv.push_back(mode);
    }
    return run_program(argv, {"PATH=/usr/local/bin:/usr/bin:/bin"});
}

TEST(BenchPageWork, ReadsTheScriptsPathsAndPeriodsTramilUses) {
    if (!fs::exists(PYTHON)) {
        GTEST_SKIP() << "Python is not installed at " << PYTHON;
    }
    ProgramRun run = page_work("--pieces");
    ASSERT_TRUE(run.finished && run.termination.success()) << run.err;
    nlohmann::json pieces = nlohmann::json::parse(run.out);
    EXPECT_EQ(pieces["probe"], paint_probe_script());
    EXPECT_EQ(pieces["identity"], std::string(IDENTITY_SCRIPT));
    EXPECT_EQ(pieces["state_path"], std::string(STATE_PATH));
    EXPECT_EQ(pieces["version_path"], std::string(VERSION_PATH));
    EXPECT_EQ(pieces["look_ms"],
              std::chrono::duration_cast<std::chrono::milliseconds>(PAINT_CHECK_PERIOD).count());
    EXPECT_EQ(pieces["cycle_looks"], CYCLE_PAUSE / PAINT_CHECK_PERIOD);
}

// The work script run by Node in a fake page: the interval is fired by hand, the animation frames
// of each look are all given at once (16 ms apart), and every promise settles between looks.
// Prints the interval's period, each request with the look it came after, the frames asked for
// and the meta tags read.
constexpr const char* FAKE_PAGE = R"js(
const [element, looks] = JSON.parse(process.argv[2]);
let now = 0, frames = [], asked = 0, metas = 0, interval = null, period = null, look = 0;
const requests = [];
globalThis.window = globalThis;
globalThis.performance = { now: () => now };
globalThis.requestAnimationFrame = (f) => { asked++; frames.push(f); };
globalThis.setInterval = (f, ms) => { interval = f; period = ms; };
globalThis.location = { href: "http://localhost:3460/?bench-work" };
globalThis.document = { visibilityState: "visible", readyState: "complete",
  querySelector: () => { metas++; return { content: "abc" }; } };
globalThis.fetch = (path, options) => {
  requests.push([look, path, options && options.cache]);
  return Promise.resolve({ text: () => Promise.resolve('{"ok": true}') });
};
(0, eval)(element.replace(/^<script[^>]*>/, "").replace(/<\/script>$/, ""));
const settle = () => new Promise((done) => setImmediate(done));
for (look = 1; look <= looks; look++) {
  now += period;
  interval();
  while (frames.length) { now += 16; const due = frames; frames = []; due.forEach((f) => f()); }
  for (let i = 0; i < 10; i++) await settle();
}
console.log(JSON.stringify({ period, requests, asked, metas }));
)js";

TEST(BenchPageWork, ThePageProbesOnEveryLookAndPollsOnTheFirstAndEveryThirdAfter) {
    if (!fs::exists(PYTHON) || !fs::exists(NODE)) {
        GTEST_SKIP() << "Python or Node is not installed";
    }
    ProgramRun script = page_work("");
    ASSERT_TRUE(script.finished && script.termination.success()) << script.err;
    TempDir dir;
    std::ofstream(dir.path() / "page.mjs") << FAKE_PAGE;
    constexpr int LOOKS = 7;
    nlohmann::json arguments = {script.out.substr(0, script.out.rfind("</script>") + 9), LOOKS};
    ProgramRun run = run_program({NODE, (dir.path() / "page.mjs").string(), arguments.dump()},
                                 {"PATH=/usr/local/bin:/usr/bin:/bin"});
    ASSERT_TRUE(run.finished && run.termination.success()) << run.err;
    nlohmann::json out = nlohmann::json::parse(run.out);

    EXPECT_EQ(out["period"], 5000);
    // State then version, from the page's own origin, past any cache: on looks 1, 4 and 7.
    nlohmann::json expected = nlohmann::json::array();
    for (int look : {1, 4, 7}) {
        expected.push_back({look, "/api/state", "no-store"});
        expected.push_back({look, "/api/version", "no-store"});
    }
    EXPECT_EQ(out["requests"], expected);
    // Each look's count asks for five frames and stops, as Tramil's probe does.
    EXPECT_EQ(out["asked"], 5 * LOOKS);
    // Every cycle reads the three meta tags once.
    EXPECT_EQ(out["metas"], 3 * 3);
}

} // namespace
} // namespace tramil::testing
