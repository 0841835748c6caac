#include "app/browser.hpp"
#include "app/main_window.hpp"
#include "base/fault.hpp"
#include "panel/panel_address.hpp"
#include "platform/tools.hpp"
#include "shared/registry.hpp"
#include "support/boot_state_for.hpp"
#include "support/fake_desktop.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace tramil {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tramil::testing::boot_state_for;
using tramil::testing::FakeBackend;
using tramil::testing::FakeWindow;
using tramil::testing::LogCapture;
using tramil::testing::read_file;
using tramil::testing::TempDir;
using tramil::testing::write_file;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(ShortForm, KeepsSchemeAndHostOnly) {
    struct Case {
        std::string url;
        std::string shown;
    } cases[] = {
        {"https://ana:secreto@example.com:8443/ruta/privada?token=1#x", "https://example.com"},
        {"http://localhost:4000/", "http://localhost"},
        {"mailto:ana@example.com", "mailto:"},
        {"javascript:alert(1)", "javascript:"},
        {"file:///etc/passwd", "file://"},
        {"tramil://localhost/index.html", "tramil://localhost"},
        {"http://[::1]:3460/", "http://[::1]"},
        {"not a url", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_form(c.url), c.shown) << c.url;
    }
}

TEST(NavigationPolicy, AllowsTheBootPageAndThePanelAndSendsOtherWebAddressesOut) {
    AllowedOrigins defaults = allowed_origins(boot_state_for(std::nullopt));
    AllowedOrigins other_port = allowed_origins(boot_state_for("http://127.0.0.1:4000"));
    AllowedOrigins invalid = allowed_origins(boot_state_for("ftp://localhost"));
    ASSERT_FALSE(invalid.panel.has_value());

    using enum NavigationOutcome;
    struct Case {
        const AllowedOrigins* origins;
        std::string url;
        NavigationOutcome outcome;
    } cases[] = {
        {&defaults, "http://localhost:3460/", Allow},
        {&defaults, "http://localhost:3460/canales?x=1#y", Allow},
        {&defaults, "tramil://localhost/index.html", Allow},
        {&defaults, "tramil://localhost/", Allow},
        {&defaults, "http://localhost:4000/", ToBrowser},
        {&defaults, "https://localhost:3460/", ToBrowser},
        {&defaults, "http://127.0.0.1:3460/", ToBrowser},
        {&defaults, "https://www.youtube.com/watch?v=1", ToBrowser},
        {&defaults, "mailto:ana@example.com", Blocked},
        {&defaults, "file:///etc/passwd", Blocked},
        {&defaults, "tramil://otro/index.html", Blocked},
        {&defaults, "about:blank", Blocked},
        {&defaults, "::", Blocked},
        {&other_port, "http://127.0.0.1:4000/api/state", Allow},
        {&other_port, "http://localhost:3460/", ToBrowser},
        {&invalid, "http://localhost:3460/", ToBrowser},
        {&invalid, "tramil://localhost/boot.js", Allow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(navigation_outcome(*c.origins, c.url), c.outcome) << c.url;
    }
}

TEST(NewWindowPolicy, WebAddressesGoToTheBrowserEvenThePanelsOwn) {
    struct Case {
        std::string url;
        NewWindowOutcome outcome;
    } cases[] = {
        {"http://localhost:3460/otra", NewWindowOutcome::ToBrowser},
        {"https://example.com/", NewWindowOutcome::ToBrowser},
        {"tramil://localhost/index.html", NewWindowOutcome::Blocked},
        {"about:blank", NewWindowOutcome::Blocked},
        {"javascript:void(0)", NewWindowOutcome::Blocked},
        {"", NewWindowOutcome::Blocked},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(new_window_outcome(c.url), c.outcome) << c.url;
    }
}

TEST(SavedSizeRepair, KeepsAUsableSizeAndFitsAnUnusableOneToTheMonitor) {
    struct Case {
        desktop::Size saved;
        std::optional<desktop::Size> monitor;
        std::optional<std::pair<double, double>> repaired;
    } cases[] = {
        {{800, 500}, desktop::Size{1440, 900}, std::pair{1320.0, 780.0}},
        {{800, 500}, desktop::Size{1024, 640}, std::pair{984.0, 560.0}},
        {{800, 500}, std::nullopt, std::pair{1320.0, 860.0}},
        {{800, 500}, desktop::Size{800, 500}, std::pair{800.0, 500.0}},
        {{800, 500}, desktop::Size{2560, 1440}, std::pair{1320.0, 860.0}},
        {{899.5, 700}, desktop::Size{1440, 900}, std::pair{1320.0, 780.0}},
        {{1000, 559}, desktop::Size{1440, 900}, std::pair{1320.0, 780.0}},
        {{NaN, 700}, desktop::Size{1440, 900}, std::pair{1320.0, 780.0}},
        {{1000, INF}, std::nullopt, std::pair{1320.0, 860.0}},
        {{900, 560}, desktop::Size{1440, 900}, std::nullopt},
        {{1320, 860}, std::nullopt, std::nullopt},
        {{3000, 2000}, desktop::Size{1440, 900}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<desktop::Size> got = repaired_size(c.saved, c.monitor);
        ASSERT_EQ(got.has_value(), c.repaired.has_value())
            << c.saved.width << "x" << c.saved.height;
        if (got) {
            EXPECT_EQ(got->width, c.repaired->first);
            EXPECT_EQ(got->height, c.repaired->second);
        }
    }
}

TEST(FirstWindowSize, IsTheDefaultSizeReducedToFitASmallerWorkArea) {
    struct Case {
        desktop::Size work_area;
        double width, height;
    } cases[] = {
        {{2560, 1400}, 1320, 860}, {{1440, 900}, 1320, 780}, {{1366, 738}, 1320, 618},
        {{1366, 768}, 1320, 648},  {{1280, 720}, 1240, 600}, {{1024, 600}, 984, 560},
        {{800, 500}, 800, 500},    {{0, 0}, 1320, 860},      {{NaN, 700}, 1320, 860},
        {{1440, INF}, 1320, 860},
    };
    for (const auto& c : cases) {
        desktop::Size got = first_window_size(c.work_area);
        EXPECT_EQ(got.width, c.width) << c.work_area.width << "x" << c.work_area.height;
        EXPECT_EQ(got.height, c.height) << c.work_area.width << "x" << c.work_area.height;
    }
}

TEST(FormatPoints, DropsTheFractionOnlyWhenWhole) {
    struct Case {
        double value;
        std::string text;
    } cases[] = {{800, "800"},       {1320, "1320"}, {0, "0"},        {800.5, "800.5"},
                 {899.75, "899.75"}, {-3, "-3"},     {1e6, "1000000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_points(c.value), c.text);
    }
}

TEST(MainWindow, IsCreatedOnTheBootPageWithItsSizes) {
    LogCapture log;
    FakeBackend backend;
    BootState boot_state = boot_state_for(std::nullopt);

    desktop::Window& window = create_main_window(backend, boot_state);

    FakeWindow* fake = backend.fake_window("main");
    ASSERT_EQ(&window, fake);
    EXPECT_EQ(fake->options.label, "main");
    EXPECT_TRUE(fake->options.menu_bar);
    EXPECT_EQ(fake->options.title, "Tramil");
    EXPECT_EQ(fake->options.url, "tramil://localhost/index.html");
    EXPECT_EQ(fake->options.width, 1320);
    EXPECT_EQ(fake->options.height, 860);
    EXPECT_EQ(fake->options.min_width, 900);
    EXPECT_EQ(fake->options.min_height, 560);
    EXPECT_EQ(fake->options.background, "#0b0b0e");
    ASSERT_TRUE(fake->options.first_size);
    desktop::Size first = fake->options.first_size(desktop::Size{1366, 768});
    EXPECT_EQ(first.width, 1320);
    EXPECT_EQ(first.height, 648);
    EXPECT_THAT(fake->calls, IsEmpty());
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST(MainWindow, ItsTopLevelOriginsAreTheBootPageAndAValidPanel) {
    struct Case {
        std::optional<std::string_view> panel_url;
        std::vector<url::OriginTuple> origins;
    } cases[] = {
        {std::nullopt, {{"tramil", "localhost", -1}, {"http", "localhost", 3460}}},
        {"http://127.0.0.1:4000/base/", {{"tramil", "localhost", -1}, {"http", "127.0.0.1", 4000}}},
        {"http://[::1]:3470/", {{"tramil", "localhost", -1}, {"http", "[::1]", 3470}}},
        {"ftp://localhost", {{"tramil", "localhost", -1}}},
    };
    for (const auto& c : cases) {
        FakeBackend backend;
        create_main_window(backend, boot_state_for(c.panel_url));
        EXPECT_EQ(backend.fake_window("main")->options.origins, c.origins)
            << c.panel_url.value_or("(default)");
    }
}

TEST(MainWindow, IsCreatedOnTheBootPageWhateverThePanelAddress) {
    for (std::optional<std::string_view> panel_url :
         {std::optional<std::string_view>("http://127.0.0.1:4000/base/"),
          std::optional<std::string_view>(), std::optional<std::string_view>("ftp://localhost")}) {
        FakeBackend backend;
        create_main_window(backend, boot_state_for(panel_url));
        EXPECT_EQ(backend.fake_window("main")->options.url, "tramil://localhost/index.html")
            << panel_url.value_or("(default)");
    }
}

TEST(MainWindow, LostPagesReachTheRecoveryWithTheCommitLimit) {
    testing::LogCapture log;
    FakeBackend backend;
    std::vector<std::string> lost;
    PageLoss loss{
        .load_failed = [&](const std::string& url,
                           const desktop::LoadFailure&) { lost.push_back("load " + url); },
        .web_process_ended = [&](desktop::WebProcessEnd) { lost.emplace_back("process"); },
        .commit_limit = std::chrono::seconds(10),
        .committed = [&](const std::string& url) { lost.push_back("committed " + url); },
        .loaded = [&](const std::string& url) { lost.push_back("loaded " + url); },
    };
    create_main_window(backend, boot_state_for(std::nullopt), std::move(loss));
    const desktop::WindowOptions& options = backend.fake_window("main")->options;
    EXPECT_EQ(options.commit_limit, std::chrono::seconds(10));
    options.handlers.on_load_failed("http://localhost:3460/", {});
    options.handlers.on_web_process_ended(desktop::WebProcessEnd::Crashed);
    options.handlers.on_load_started("http://localhost:3460/");
    options.handlers.on_load_finished("http://localhost:3460/");
    EXPECT_EQ(lost, (std::vector<std::string>{"load http://localhost:3460/", "process",
                                              "committed http://localhost:3460/",
                                              "loaded http://localhost:3460/"}));
    // The commit and the load are still logged first.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"página: empieza a cargar http://localhost:3460/",
                                        "página: cargada http://localhost:3460/"}));
}

TEST(MainWindow, ItsContextMenuIsOurOwnAndReloadsThroughTheApplication) {
    FakeBackend backend;
    create_main_window(backend, boot_state_for(std::nullopt));
    std::vector<std::pair<std::string, std::string>> items;
    for (const desktop::MenuItem& item : backend.fake_window("main")->options.context_menu) {
        items.emplace_back(item.id, item.label);
    }
    using Item = std::pair<std::string, std::string>;
    EXPECT_THAT(items,
                ElementsAre(Item{"predefined:copy", "Copiar"}, Item{"predefined:paste", "Pegar"},
                            Item{"predefined:select-all", "Seleccionar todo"}, Item{"", ""},
                            Item{"reload", "Recargar"}));
}

TEST(MainWindow, AnUnusableRestoredSizeIsRepairedLoggedAndCentred) {
    struct Case {
        desktop::Size restored;
        std::optional<desktop::Size> monitor;
        std::string line;
        std::string set;
    } cases[] = {
        {{800, 500},
         desktop::Size{1440, 900},
         "ventana: el tamaño guardado (800×500) no vale; se pone 1320×780 y se centra",
         "set_logical_size 1320x780"},
        {{640.5, 480},
         desktop::Size{1024, 640},
         "ventana: el tamaño guardado (640.5×480) no vale; se pone 984×560 y se centra",
         "set_logical_size 984x560"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        FakeBackend backend;
        backend.restored_size = c.restored;
        backend.monitor = c.monitor;
        create_main_window(backend, boot_state_for(std::nullopt));
        EXPECT_THAT(backend.fake_window()->calls, ElementsAre(c.set, "center"));
        EXPECT_THAT(log.messages(), ElementsAre(c.line));
    }
}

TEST(MainWindow, FailingToCreateItIsAnInternalFault) {
    FakeBackend backend;
    backend.window_creation_fails = true;
    EXPECT_THROW(create_main_window(backend, boot_state_for(std::nullopt)), InternalFault);
}

// The `open` tool replaced by a script that records its argument; the default folder comes back
// at the end.
class BrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(tools / "open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" +
                                       (tools / "opened.tmp").string() + "\"\nmv \"" +
                                       (tools / "opened.tmp").string() + "\" \"" +
                                       opened().string() + "\"\nexit ${OPEN_STATUS:-0}\n");
        std::filesystem::permissions(tools / "open", std::filesystem::perms::owner_all);
        tramil::tools::set_helper_folder(tools.path());
    }
    void TearDown() override {
        wait_for_browser_threads();
        tramil::tools::set_helper_folder(std::nullopt);
    }
    std::filesystem::path opened() const { return tools / "opened"; }
    static bool wait_for_browser_threads() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (browser_threads_running() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return browser_threads_running() == 0;
    }
    TempDir tools;
};

TEST_F(BrowserTest, OpensOnlyHttpAndHttpsAddressesWithTheFullUrl) {
    EXPECT_TRUE(open_in_browser_and_wait("https://example.com/a?b=c#d"));
    EXPECT_EQ(read_file(opened()), "https://example.com/a?b=c#d\n");
    std::filesystem::remove(opened());

    for (const char* refused : {"mailto:ana@example.com", "file:///etc/passwd",
                                "tramil://localhost/", "javascript:alert(1)", "no es una url"}) {
        EXPECT_FALSE(open_in_browser_and_wait(refused)) << refused;
    }
    EXPECT_FALSE(std::filesystem::exists(opened()));
}

TEST_F(BrowserTest, AFailingOrMissingToolIsReportedToTheCallerOnly) {
    tramil::testing::ScopedEnv status("OPEN_STATUS", "3");
    EXPECT_FALSE(open_in_browser_and_wait("http://example.com/"));
    tramil::tools::set_helper_folder(tools / "missing");
    EXPECT_FALSE(open_in_browser_and_wait("http://example.com/"));
}

TEST_F(BrowserTest, NavigationHandlerLogsShortFormsAndHandsWebAddressesToTheBrowser) {
    LogCapture log;
    desktop::WindowHandlers handlers =
        main_window_handlers(allowed_origins(boot_state_for(std::nullopt)));

    EXPECT_EQ(handlers.on_navigation("http://localhost:3460/canales"), desktop::Decision::Allow);
    EXPECT_EQ(handlers.on_navigation("tramil://localhost/index.html"), desktop::Decision::Allow);
    EXPECT_EQ(handlers.on_navigation("mailto:ana@example.com"), desktop::Decision::Deny);
    EXPECT_EQ(handlers.on_navigation("https://ana:clave@example.com/privado?t=1"),
              desktop::Decision::Deny);

    ASSERT_TRUE(wait_for_browser_threads());
    EXPECT_EQ(read_file(opened()), "https://ana:clave@example.com/privado?t=1\n");
    EXPECT_THAT(log.messages(),
                ElementsAre("navegación bloqueada: mailto:", "al navegador: https://example.com"));
}

TEST_F(BrowserTest, LocalDocumentsAreRefusedWithTheirShortForm) {
    LogCapture log;
    desktop::WindowHandlers handlers =
        main_window_handlers(allowed_origins(boot_state_for(std::nullopt)));
    for (const char* url : {"about:blank", "about:srcdoc", "data:text/html,hola",
                            "blob:http://localhost:3460/0f1e2d3c", "file:///etc/hostname",
                            "javascript:document.title='x'"}) {
        EXPECT_EQ(handlers.on_navigation(url), desktop::Decision::Deny) << url;
    }
    ASSERT_TRUE(wait_for_browser_threads());
    EXPECT_FALSE(std::filesystem::exists(opened()));
    EXPECT_THAT(log.messages(),
                ElementsAre("navegación bloqueada: about:", "navegación bloqueada: about:",
                            "navegación bloqueada: data:", "navegación bloqueada: blob:",
                            "navegación bloqueada: file://", "navegación bloqueada: javascript:"));
}

TEST_F(BrowserTest, NewWindowHandlerNeverOpensAWindow) {
    LogCapture log;
    FakeBackend backend;
    create_main_window(backend, boot_state_for(std::nullopt));
    const desktop::WindowHandlers& handlers = backend.fake_window()->options.handlers;

    handlers.on_new_window("javascript:void(0)");
    handlers.on_new_window("http://localhost:3460/otra");
    handlers.on_load_started("tramil://localhost/index.html");
    handlers.on_load_finished("tramil://localhost/index.html");

    ASSERT_TRUE(wait_for_browser_threads());
    EXPECT_EQ(backend.windows.size(), 1u);
    EXPECT_EQ(read_file(opened()), "http://localhost:3460/otra\n");
    EXPECT_THAT(
        log.messages(),
        ElementsAre("ventana nueva bloqueada: javascript:", "al navegador: http://localhost",
                    "página: empieza a cargar tramil://localhost/index.html",
                    "página: cargada tramil://localhost/index.html"));
}

} // namespace
} // namespace tramil

namespace tramil {
namespace {

TEST(MainWindowRefusals, RefusedNavigationsAndDroppedFilesHaveTheirLinesAndNeverTheBrowser) {
    LogCapture log;
    desktop::WindowHandlers handlers =
        main_window_handlers(allowed_origins(boot_state_for(std::nullopt)));
    for (const char* url : {"http://localhost:3460/", "tramil://localhost/", "data:text/html,x",
                            "file:///etc/hostname", "ftp:", "http://127.0.0.2:6000/x?secreto=1"}) {
        handlers.on_refused(url);
    }
    handlers.on_dropped_file();
    EXPECT_EQ(browser_threads_running(), 0U);
    EXPECT_THAT(log.messages(),
                ElementsAre("navegación bloqueada: http://localhost",
                            "navegación bloqueada: tramil://localhost",
                            "navegación bloqueada: data:", "navegación bloqueada: file://",
                            "navegación bloqueada: ftp:", "navegación bloqueada: http://127.0.0.2",
                            "ventana: no se abren archivos soltados"));
}

TEST(MainWindowRefusals, TheRefusedFormNamesTheSchemeOfATextThatIsNoWholeUrl) {
    EXPECT_EQ(refused_form("ftp:"), "ftp:");
    EXPECT_EQ(refused_form("FTP:"), "ftp:");
    EXPECT_EQ(refused_form("https://ana:clave@example.com/x"), "https://example.com");
    EXPECT_EQ(refused_form("no es una dirección"), "");
    EXPECT_EQ(refused_form(":x"), "");
    EXPECT_EQ(refused_form("1a:"), "");
}

} // namespace
} // namespace tramil
