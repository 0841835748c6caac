/*
 * Checks the rehearsal, which makes the page itself ask for open_agent during a dry run.
 * rehearsal_session decides from two environment variables whether there is one, rehearsal_script
 * builds the JavaScript for a session name, and run_agent_rehearsal waits for the panel and then
 * posts that script to the main thread. The script is run in Node, while the waiting and posting
 * are driven through a fake backend whose posted work runs only when a test asks for it.
 */
#include "commands/agent/agent_rehearsal.hpp"
#include "platform/process/process.hpp"
#include "shared/registry.hpp"
#include "support/fake_desktop.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tramil {
namespace {

using testing::FakeBackend;
using testing::LogCapture;
using testing::ScopedEnv;

const std::string SESSION = "2025-03-14-091500-claude-guion.md";

TEST(AgentRehearsal, RunsOnlyForADryRunAndAValidName) {
    struct Case {
        std::optional<std::string> prueba;
        std::optional<std::string> dry_run;
        bool runs;
    };
    // Both variables must be right: the dry run has to be exactly "1", without even a trailing
    // space, and the session has to follow the name rule. One alone never starts a rehearsal.
    const Case cases[] = {
        {SESSION, "1", true},
        {SESSION, std::nullopt, false},
        {SESSION, "true", false},
        {SESSION, "1 ", false},
        {SESSION, "0", false},
        {std::nullopt, "1", false},
        {"", "1", false},
        {"2025-03-14-091500-gpt-guion.md", "1", false},
        {"2025-03-14-091500-claude-guion.md\xff", "1", false},
        {"../2025-03-14-091500-claude-guion.md", "1", false},
    };
    for (const auto& c : cases) {
        ScopedEnv prueba("TRAMIL_AGENT_PRUEBA", c.prueba);
        ScopedEnv dry("TRAMIL_AGENT_DRYRUN", c.dry_run);
        EXPECT_EQ(rehearsal_session(), c.runs ? std::optional<std::string>(SESSION) : std::nullopt)
            << c.prueba.value_or("(unset)") << " / " << c.dry_run.value_or("(unset)");
    }
}

// The script run by a real JavaScript engine against a recording stand-in of the bridge: the
// name arrives as the same text whatever characters it holds.
TEST(AgentRehearsal, TheScriptCarriesTheNameAsJson) {
    testing::TempDir dir;
    // The second name gathers characters that end or alter JavaScript text: both quotes, a
    // backslash, a closing script tag, U+2028, a line feed and the marks of a template.
    for (const std::string& name : {SESSION, std::string("a'b\"c\\d</script>\u2028\n${x}`")}) {
        // The script is placed after an equals sign, so it has to be a single expression. The stub
        // rejects its promise, and in Node releases where an unhandled rejection ends the process
        // with an error, the later success check also needs the script to handle it.
        testing::write_file(dir / "run.js",
                            "let seen;\n"
                            "globalThis.window = { __TRAMIL__: { invoke: (command, args) => {\n"
                            "  seen = { command, args }; return Promise.reject('no'); } } };\n"
                            "const value = " +
                                rehearsal_script(name) +
                                ";\n"
                                "process.stdout.write(JSON.stringify({ value, seen }));\n");
        process::SpawnOptions options;
        options.stdout_mode = process::Stream::Pipe;
        auto child = process::spawn({"/usr/bin/node", (dir / "run.js").string()}, options);
        ASSERT_TRUE(child.has_value());
        std::string output = process::read_all_and_close(child->take_stdout_fd());
        ASSERT_TRUE(child->wait().success()) << output;
        nlohmann::json result = nlohmann::json::parse(output);
        // JSON.stringify drops a member that is undefined, and indexing a non-const json object
        // with a missing key adds a null, so undefined and null both pass.
        EXPECT_TRUE(result["value"].is_null());
        EXPECT_EQ(result["seen"]["command"], "open_agent");
        EXPECT_EQ(result["seen"]["args"],
                  nlohmann::json({{"launch", {{"session", name}, {"bypass", true}}}}));
    }
}

class RehearsalThread : public ::testing::Test {
  protected:
    // The boot state is registered by hand, with the default panel address, because the rehearsal
    // reads from it whether the panel is ready.
    void SetUp() override {
        registry_.attach(backend_);
        ResolvedPanel panel = resolve_panel_address(std::nullopt);
        registry_.register_boot_state(
            std::make_unique<BootState>(boot_page_url(), panel.address, panel.is_default));
    }
    // Declared before the registry attached to it, so it is destroyed after it.
    FakeBackend backend_;
    Registry registry_;
    LogCapture log_;
    // Tiny values, so that the test where the panel never gets ready gives up almost at once.
    const RehearsalPacing quick_{std::chrono::milliseconds(1), 3, std::chrono::milliseconds(0)};
};

TEST_F(RehearsalThread, AsksThePageOnceThePanelIsReady) {
    backend_.create_window(desktop::WindowOptions{});
    registry_.boot_state()->replace_status(BootStatus{BootPhase::Ready, "x", std::nullopt}, 0);
    // Called directly on the test's thread, so it has returned before anything below is checked.
    run_agent_rehearsal(registry_, SESSION, quick_);
    EXPECT_EQ(log_.messages(), std::vector<std::string>{std::string(REHEARSAL_LINE)});
    EXPECT_TRUE(backend_.fake_window()->calls.empty()); // the page is reached on the main thread
    EXPECT_EQ(backend_.run_posted(), 1u);
    EXPECT_EQ(backend_.fake_window()->calls,
              std::vector<std::string>{"evaluate " + rehearsal_script(SESSION)});
}

TEST_F(RehearsalThread, GoesOnWhenThePanelNeverGetsReady) {
    backend_.create_window(desktop::WindowOptions{});
    // The boot state was never set to Ready, so the wait runs out; the script is sent all the
    // same.
    run_agent_rehearsal(registry_, SESSION, quick_);
    backend_.run_posted();
    EXPECT_EQ(log_.messages(), std::vector<std::string>{std::string(REHEARSAL_LINE)});
    EXPECT_EQ(backend_.fake_window()->calls.size(), 1u);
}

TEST_F(RehearsalThread, WithoutAWindowNothingIsEvaluated) {
    run_agent_rehearsal(registry_, SESSION, quick_);
    // The work is posted without knowing whether a window exists. It is when it runs that it finds
    // none, and it must not create one.
    EXPECT_EQ(backend_.run_posted(), 1u);
    EXPECT_TRUE(backend_.windows.empty());
}

} // namespace
} // namespace tramil
