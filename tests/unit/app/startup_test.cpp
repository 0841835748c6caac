/*
 * Drives the start sequence against a fake desktop backend, from single helper functions up to a
 * whole start in a child process. The environment is set first, then `make_backend_config` turns a
 * registry into a configuration, and the backend's `run` carries out set-up, which fills that
 * registry and opens the window. The open attempt works on a thread and posts its results, so a
 * test sees them only once it runs the posted work. Tests that start an attempt must let it end
 * while their backend and registry still exist.
 */
#include "app/build_config.hpp"
#include "app/command_table.hpp"
#include "app/startup.hpp"
#include "base/fault.hpp"
#include "base/identity.hpp"
#include "base/thread.hpp"
#include "shared/registry.hpp"
#include "support/fake_desktop.hpp"
#include "support/files.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace tramil {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tramil::testing::FakeBackend;
using tramil::testing::LogCapture;
using tramil::testing::ScopedEnv;

// The home prefix becomes `~` only when a home is given and the executable lies under it. An unset
// or empty home leaves the path whole, as does a path elsewhere, such as one directly under
// /Applications.
TEST(StartLine, ShortensTheExecutablePathUnderHome) {
    struct Case {
        std::optional<std::string_view> executable;
        std::optional<std::string_view> home;
        std::string shown;
    } cases[] = {
        {"/Users/ana/Applications/Tramil.app/Contents/MacOS/tramil", "/Users/ana",
         "~/Applications/Tramil.app/Contents/MacOS/tramil"},
        {"/Users/ana/Applications/tramil", std::nullopt, "/Users/ana/Applications/tramil"},
        {"/Users/ana/Applications/tramil", "", "/Users/ana/Applications/tramil"},
        {"/Applications/tramil", "/Users/ana", "/Applications/tramil"},
        {std::nullopt, "/Users/ana", ""},
    };
    // Even without an executable path the line keeps its "desde " with the trailing space, so the
    // last case expects exactly this prefix.
    const std::string start = "arranca Tramil " + std::string(VERSION) + " (pid 42) desde ";
    for (const auto& c : cases) {
        EXPECT_EQ(start_line(42, c.executable, c.home), start + c.shown);
    }
}

// Without a home the folder is the same path made relative, not an empty string.
TEST(SupportFolder, FollowsHomeAndTheApplicationId) {
    EXPECT_EQ(support_folder("/Users/ana"),
              "/Users/ana/Library/Application Support/es.tramil.tramil");
    EXPECT_EQ(support_folder(std::nullopt), "Library/Application Support/es.tramil.tramil");
}

// Set-up starts the first open attempt; the panel answers on a loopback port, so every test can
// wait for that attempt to end before its objects go.
class StartupTest : public ::testing::Test {
  protected:
    // Initialisers run in the order the members are declared, so the server and the folder already
    // exist when the two variables take their values from them. Both variables are thus set before
    // a test body builds its configuration.
    StartupTest() : home_env("HOME", home.path().string()), panel_env("PANEL_URL", start_panel()) {}

    // The route is added before the server starts, so the first request already finds it. The
    // address is asked for after the start, once the server is listening.
    std::string start_panel() {
        panel.routes().Get(
            "/", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        panel.start();
        return panel.url("/");
    }
    std::string shown() const { return "http://127.0.0.1:" + std::to_string(panel.port()); }

    // Runs what the attempt posts until its phase is no longer `waiting` (at most 30 s).
    // The attempt turns the phase ready, then posts the window's way to the panel.
    // The first attempt of another registry's set-up ends before its objects go.
    static void finish_attempt_of(Registry& other, FakeBackend& backend) {
        // The phase alone is not enough, because the thread goes on to post the navigation after
        // changing it. The thread count takes no registry, so it covers the whole process.
        backend.run_posted_until([&] {
            return other.boot_state()->status().phase != BootPhase::Waiting &&
                   running_threads() == 0;
        });
    }

    // Waits for the first attempt to send the window to the panel, the boot page having shown
    // (loaded) once the attempt is under way.
    void finish_attempt(FakeBackend& backend) {
        // Works on the fixture's registry, so a test with a registry of its own needs
        // `finish_attempt_of` instead; here `boot_state()` would still be null.
        backend.run_posted_until(
            [&] { return registry.boot_state()->status().phase != BootPhase::Waiting; });
        // Nothing loads in the fake window, so the test reports the load itself. Doing it after
        // the phase has changed fixes the log order: the "ready" line comes before the "cargada"
        // one.
        backend.fake_window()->options.handlers.on_load_finished("tramil://localhost/index.html");
        // The second wait looks for the navigation itself, since the phase changes before that
        // work is posted. The list of calls is read again on every check because running posted
        // work adds to it.
        backend.run_posted_until([&] {
            const std::vector<std::string>& calls = backend.fake_window()->calls;
            return registry.boot_state()->status().phase != BootPhase::Waiting &&
                   std::find(calls.begin(), calls.end(), "navigate " + panel.url("/")) !=
                       calls.end();
        });
    }

    // The order of these members matters twice: the variables are built from the server and the
    // folder above them, and destruction runs backwards, so the registry goes first, while the log
    // capture and the server are still there.
    tramil::testing::HttpServer panel;
    tramil::testing::TempDir home;
    ScopedEnv home_env;
    ScopedEnv panel_env;
    LogCapture log;
    Registry registry;
};

// Only builds the configuration and never runs the backend, so the empty log at the end shows that
// building it with a usable home writes nothing.
TEST_F(StartupTest, ConfiguresTheDesktopLayer) {
    desktop::BackendConfig config = make_backend_config(registry);

    EXPECT_EQ(config.application_id, "es.tramil.tramil");
    EXPECT_EQ(config.product_name, "Tramil");
    EXPECT_EQ(config.version, VERSION);
    EXPECT_EQ(config.support_folder,
              (home.path() / "Library/Application Support/es.tramil.tramil").string());
    // Every command of the table, in its order, on its thread, with a handler.
    ASSERT_EQ(config.commands.size(), command_table().size());
    // The size check above must stop the test on a mismatch, because this loop uses one index for
    // both tables.
    for (std::size_t i = 0; i < config.commands.size(); ++i) {
        EXPECT_EQ(config.commands[i].name, command_table()[i].name);
        EXPECT_EQ(config.commands[i].thread, command_table()[i].thread) << command_table()[i].name;
        EXPECT_TRUE(config.commands[i].handler) << command_table()[i].name;
    }
    ASSERT_EQ(config.capabilities.size(), build_config::capabilities().size());
    for (std::size_t i = 0; i < config.capabilities.size(); ++i) {
        EXPECT_EQ(config.capabilities[i].identifier, build_config::capabilities()[i].identifier);
        EXPECT_EQ(config.capabilities[i].allowed, build_config::capabilities()[i].allowed);
    }
    EXPECT_TRUE(config.setup && config.on_second_instance && config.on_reopen);
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_F(StartupTest, SetUpBuildsTheStateAndTheWindowOnTheBootPage) {
    FakeBackend backend(make_backend_config(registry));

    EXPECT_EQ(backend.run(), 0);

    BootState* boot_state = registry.boot_state();
    ASSERT_NE(boot_state, nullptr);
    EXPECT_EQ(boot_state->boot_page.href(), "tramil://localhost/");
    ASSERT_TRUE(boot_state->panel_address.valid());
    EXPECT_EQ(boot_state->panel_address.url()->href(), panel.url("/"));
    EXPECT_FALSE(boot_state->panel_is_default);
    EXPECT_EQ(boot_state->status().url, shown());
    // Set-up itself counts as the first attempt, with no command from the page.
    EXPECT_EQ(boot_state->open_attempts.load(), 1u);
    ASSERT_NE(registry.tray_line(), nullptr);
    ASSERT_NE(registry.tray_version(), nullptr);
    EXPECT_EQ(&registry.backend(), &backend);

    ASSERT_EQ(backend.windows.size(), 1u);
    EXPECT_EQ(backend.fake_window()->options.url, "tramil://localhost/index.html");
    // Still empty even if the attempt's thread has already finished: its navigation waits among
    // the posted work until `finish_attempt` runs it.
    EXPECT_THAT(backend.fake_window()->calls, IsEmpty());

    finish_attempt(backend);
    EXPECT_EQ(text_of(backend.call("boot_status")),
              R"({"phase":"ready","url":")" + shown() + R"(","reason":null,"refused":false})");
    EXPECT_THAT(backend.fake_window()->calls, ElementsAre("navigate " + panel.url("/")));
    EXPECT_THAT(log.messages(),
                ElementsAre("panel " + shown() + ": waiting", "panel " + shown() + ": waiting",
                            "panel " + shown() + ": ready",
                            "página: cargada tramil://localhost/index.html",
                            "pantalla de carga: conectada"));
}

TEST_F(StartupTest, WithoutAUsableHomeNothingIsKeptAndOneLineAndANotificationSaySo) {
    // Four homes that cannot be used: unset, empty, a relative path, and an absolute path to a
    // folder that does not exist.
    for (std::optional<std::string> raw :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("casa"), std::optional<std::string>("/no/existe/tramil")}) {
        ScopedEnv no_home("HOME", raw);
        // Each round sets up a registry of its own, leaving the fixture's untouched.
        Registry fresh;
        FakeBackend backend(make_backend_config(fresh));
        EXPECT_FALSE(backend.config.keep_website_data) << raw.value_or("(unset)");
        EXPECT_EQ(backend.config.support_folder, "") << raw.value_or("(unset)");
        // The log capture is shared by all rounds, so only lines from this index on are counted.
        // It is taken after the configuration is built, which means the line has to come from
        // `run`.
        std::size_t before = log.messages().size();
        backend.run();
        std::vector<std::string> lines = log.messages();
        EXPECT_EQ(std::count(lines.begin() + static_cast<long>(before), lines.end(),
                             std::string(NO_HOME_LINE)),
                  1)
            << raw.value_or("(unset)");
        EXPECT_THAT(backend.notifications(),
                    ElementsAre(std::pair(std::string(NO_HOME_TITLE), std::string(NO_HOME_BODY))));
        // The registry and the backend of this round are destroyed at the closing brace, so the
        // attempt's thread must have ended by then.
        finish_attempt_of(fresh, backend);
    }
}

TEST_F(StartupTest, WithAHomeTheWebEngineKeepsItsDataAndNothingIsSaid) {
    FakeBackend backend(make_backend_config(registry));
    EXPECT_TRUE(backend.config.keep_website_data);
    backend.run();
    finish_attempt(backend);
    EXPECT_THAT(backend.notifications(), IsEmpty());
    std::vector<std::string> lines = log.messages();
    // Counts over the whole log, so a line written while the configuration was being built would
    // show up too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(NO_HOME_LINE)), 0);
}

TEST_F(StartupTest, AnInvalidPanelAddressStillStartsOnTheBootPage) {
    // Replaces the fixture's address with one that carries a user name and a space at each end.
    ScopedEnv panel("PANEL_URL", std::string(" http://ana@localhost:3460 "));
    FakeBackend backend(make_backend_config(registry));
    backend.run();

    ASSERT_FALSE(registry.boot_state()->panel_address.valid());
    // The status keeps the text exactly as it was given, spaces included.
    EXPECT_EQ(registry.boot_state()->status().url, " http://ana@localhost:3460 ");
    ASSERT_EQ(backend.windows.size(), 1u);
    EXPECT_EQ(backend.fake_window()->options.url, "tramil://localhost/index.html");
    // The raw text brings its own spaces, hence two after "panel" and one before the colon, while
    // the message quotes the address trimmed. The error is there as soon as `run` returns, so
    // there is no attempt to wait for.
    EXPECT_THAT(
        log.messages(),
        ElementsAre(
            "panel  http://ana@localhost:3460 : waiting",
            "panel  http://ana@localhost:3460 : error: PANEL_URL («http://ana@localhost:3460») "
            "no es válida: no puede llevar usuario ni contraseña. Solo se admite una "
            "dirección como http://localhost:3460."));
}

TEST_F(StartupTest, AFailingWindowMakesSetUpFail) {
    FakeBackend backend(make_backend_config(registry));
    // Set before `run`, because that is when the window gets created; the fault then passes
    // through `run` to the caller.
    backend.window_creation_fails = true;
    EXPECT_THROW(backend.run(), InternalFault);
}

TEST_F(StartupTest, ASecondStartShowsTheWindowThatWasThere) {
    FakeBackend backend(make_backend_config(registry));
    backend.run();
    finish_attempt(backend);
    backend.fake_window()->hide();
    // Drops the navigation and whatever else was recorded so far, leaving only what the callback
    // does.
    backend.fake_window()->calls.clear();

    backend.config.on_second_instance(backend);

    EXPECT_THAT(backend.fake_window()->calls, ElementsAre("show", "unminimize", "focus"));
    EXPECT_EQ(log.messages().back(), "segunda apertura: se muestra la ventana que ya había");
}

TEST_F(StartupTest, ReopeningShowsTheWindowOnlyWhenItIsHidden) {
    FakeBackend backend(make_backend_config(registry));
    backend.run();
    finish_attempt(backend);
    backend.fake_window()->calls.clear();

    backend.config.on_reopen(backend);
    EXPECT_THAT(backend.fake_window()->calls, IsEmpty());

    // Changing the field directly records no call, so the list holds only what `on_reopen` does.
    backend.fake_window()->visible = false;
    backend.config.on_reopen(backend);
    EXPECT_THAT(backend.fake_window()->calls, ElementsAre("show", "unminimize", "focus"));
}

// The backend is never run, so no window exists when the two callbacks arrive; neither may fail or
// create one.
TEST(StartupWithoutWindow, ReopeningWithoutAWindowDoesNothing) {
    Registry registry;
    FakeBackend backend(make_backend_config(registry));
    backend.config.on_reopen(backend);
    backend.config.on_second_instance(backend);
    EXPECT_TRUE(backend.windows.empty());
}

// The whole sequence runs in a child process: it opens the process-wide log and registers the
// process-wide state.
class StartTest : public ::testing::Test {
  protected:
    // An invalid address: no open attempt outlives the sequence in the child process.
    StartTest()
        : home_env("HOME", home.path().string()), panel_env("PANEL_URL", "https://localhost:3460") {
    }
    // The child process inherits the temporary HOME and writes its log there; the parent reads the
    // file once the child has ended.
    std::string log_text() const {
        return tramil::testing::read_file(home.path() / "Library/Logs/es.tramil.tramil/tramil.log");
    }
    tramil::testing::TempDir home;
    ScopedEnv home_env;
    ScopedEnv panel_env;
};

TEST_F(StartTest, LogsTheStartLineThenRunsSetUpAndReturnsTheLoopsCode) {
    auto fake_layer = [](desktop::BackendConfig config) -> std::unique_ptr<desktop::Backend> {
        auto backend = std::make_unique<FakeBackend>(std::move(config));
        // A code other than 0 or 1, so that it cannot be mistaken for an ordinary success or
        // failure.
        backend->exit_code = 7;
        return backend;
    };
    // `start` returns the loop's code and `std::exit` makes it the child's exit status, which is
    // all the parent can see of it.
    EXPECT_EXIT(std::exit(start(fake_layer)), ::testing::ExitedWithCode(7), "");

    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // The parent does not know the child's pid, so the line is checked in two pieces, before and
    // after the number.
    std::string expected_start = "arranca Tramil " + std::string(VERSION) + " (pid ";
    std::string text = log_text();
    ASSERT_NE(text.find(expected_start), std::string::npos) << text;
    EXPECT_NE(text.find(") desde " + exe + "\n"), std::string::npos) << text;
    // This line comes from set-up, so it shows that the sequence went on past the start line.
    EXPECT_NE(text.find("panel https://localhost:3460: waiting\n"), std::string::npos) << text;
}

TEST_F(StartTest, ALayerThatCannotBuildEndsThroughTheFaultHook) {
    auto broken_layer = [](desktop::BackendConfig) -> std::unique_ptr<desktop::Backend> {
        throw std::runtime_error("sin pantalla");
    };
    // The first line must name a position in startup.cpp, and the second carries the text of the
    // exception thrown by the layer.
    EXPECT_DEATH(start(broken_layer),
                 "\\[tramil\\] fallo interno: [^\n]*startup.cpp:[0-9]+:[0-9]+\n"
                 "no se pudo arrancar Tramil: sin pantalla");
    // The fault reaches the log file as well as the error output, so the log was already open when
    // the layer failed.
    EXPECT_NE(log_text().find("fallo interno: "), std::string::npos);
}

} // namespace
} // namespace tramil
