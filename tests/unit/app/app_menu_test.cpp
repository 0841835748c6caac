#include "app/app_menu.hpp"
#include "app/browser.hpp"
#include "app/startup.hpp"
#include "base/thread.hpp"
#include "platform/tools.hpp"
#include "shared/registry.hpp"
#include "support/fake_desktop.hpp"
#include "support/files.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <cctype>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace tramil {
namespace {

using desktop::MenuItem;
using desktop::Shortcut;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tramil::testing::FakeBackend;
using tramil::testing::ScopedEnv;
using tramil::testing::TempDir;

TEST(AppMenu, FiveSubmenusWithTheirItemsInOrder) {
    using K = MenuItem::Kind;
    struct Row {
        K kind;
        const char* id;
        const char* label;
        std::optional<Shortcut> shortcut;
    };
    const std::nullopt_t none = std::nullopt;
    auto primary = [](const char* key) { return Shortcut{.key = key, .primary = true}; };
    const std::vector<std::pair<std::string, std::vector<Row>>> expected = {
        {"Tramil",
         {{K::Predefined, "predefined:about", "Acerca de Tramil", none},
          {K::Separator, "", "", none},
          {K::Predefined, "predefined:hide", "Ocultar Tramil", primary("h")},
          {K::Predefined, "predefined:hide-others", "Ocultar otros", none},
          {K::Predefined, "predefined:show-all", "Mostrar todo", none},
          {K::Separator, "", "", none},
          {K::Item, "quit", "Salir de Tramil", primary("q")}}},
        {"Archivo",
         {{K::Item, "library", "Abrir carpeta Canales",
           Shortcut{.key = "o", .primary = true, .shift = true}},
          {K::Separator, "", "", none},
          {K::Predefined, "predefined:close-window", "Cerrar ventana", primary("w")}}},
        {"Edición",
         {{K::Predefined, "predefined:undo", "Deshacer", none},
          {K::Predefined, "predefined:redo", "Rehacer", none},
          {K::Separator, "", "", none},
          {K::Predefined, "predefined:cut", "Cortar", none},
          {K::Predefined, "predefined:copy", "Copiar", none},
          {K::Predefined, "predefined:paste", "Pegar", none},
          {K::Predefined, "predefined:select-all", "Seleccionar todo", none}}},
        {"Visualización",
         {{K::Item, "reload", "Recargar", primary("r")},
          {K::Separator, "", "", none},
          {K::Predefined, "predefined:fullscreen", "Pantalla completa", Shortcut{.key = "F11"}}}},
        {"Ventana",
         {{K::Predefined, "predefined:minimize", "Minimizar", primary("m")},
          {K::Predefined, "predefined:zoom", "Zoom", none},
          {K::Separator, "", "", none},
          {K::Item, "open", "Panel", primary("1")}}},
    };
    std::vector<MenuItem> menu = app_menu();

    ASSERT_EQ(menu.size(), expected.size());
    std::set<std::string> ids;
    for (std::size_t s = 0; s < menu.size(); ++s) {
        const auto& [label, rows] = expected[s];
        SCOPED_TRACE(label);
        EXPECT_EQ(menu[s].kind, K::Submenu);
        EXPECT_EQ(menu[s].label, label);
        ASSERT_EQ(menu[s].children.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const MenuItem& item = menu[s].children[i];
            SCOPED_TRACE(rows[i].label);
            EXPECT_EQ(item.kind, rows[i].kind);
            EXPECT_EQ(item.id, rows[i].id);
            EXPECT_EQ(item.label, rows[i].label);
            EXPECT_EQ(item.shortcut, rows[i].shortcut);
            EXPECT_TRUE(item.enabled);
            EXPECT_TRUE(item.children.empty());
            if (!item.id.empty()) {
                EXPECT_TRUE(ids.insert(item.id).second) << "repeated id " << item.id;
            }
        }
    }
}

// Each menu of the bar, and the bar itself, chooses its entries by letters that do not clash
// (case aside), each a letter of its label.
TEST(AppMenu, EveryEntryHasAMnemonicOfItsLabelWithoutClashes) {
    auto lower = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    };
    auto check_menu = [&](const std::vector<MenuItem>& items, const std::string& where) {
        std::set<std::string> letters;
        for (const MenuItem& item : items) {
            if (item.kind == MenuItem::Kind::Separator) {
                continue;
            }
            SCOPED_TRACE(where + " › " + item.label);
            ASSERT_EQ(item.mnemonic.size(), 1u);
            EXPECT_NE(item.label.find(item.mnemonic), std::string::npos);
            EXPECT_TRUE(letters.insert(lower(item.mnemonic)).second) << "clash: " << item.mnemonic;
        }
    };
    std::vector<MenuItem> menu = app_menu();
    check_menu(menu, "bar");
    for (const MenuItem& submenu : menu) {
        check_menu(submenu.children, submenu.label);
    }
}

TEST(AppMenu, TheConfigurationCarriesTheMenuAndTheHandler) {
    Registry registry;
    desktop::BackendConfig config = make_backend_config(registry);
    EXPECT_EQ(config.menu_bar.size(), app_menu().size());
    EXPECT_TRUE(config.on_menu_event);
}

// Runs the handler through the configuration, as the layer calls it.
void choose(FakeBackend& backend, const std::string& id) {
    backend.config.on_menu_event(backend, id);
}

TEST(MenuEvents, OpenAndQuitFromEitherMenu) {
    struct Case {
        const char* id;
        std::vector<std::string> window_calls;
        std::optional<int> exit_code;
    };
    const Case cases[] = {
        {"open", {"show", "unminimize", "focus"}, std::nullopt},
        {"tray-open", {"show", "unminimize", "focus"}, std::nullopt},
        {"quit", {}, 0},
        {"tray-quit", {}, 0},
        // Anything else does nothing, the information lines and the layer's own actions included.
        {"tray-summary", {}, std::nullopt},
        {"tray-version", {}, std::nullopt},
        {"predefined:copy", {}, std::nullopt},
        {"Open", {}, std::nullopt},
        {"open ", {}, std::nullopt},
        {"", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("id \"") + c.id + "\"");
        Registry registry;
        FakeBackend backend(make_backend_config(registry));
        registry.attach(backend);
        desktop::WindowOptions options;
        options.label = "main";
        backend.create_window(options)->hide();
        backend.fake_window()->calls.clear();

        choose(backend, c.id);
        backend.run_posted();

        EXPECT_EQ(backend.fake_window()->calls, c.window_calls);
        EXPECT_EQ(backend.exit_code, c.exit_code);
        EXPECT_EQ(reload_threads_running(), 0u);
        EXPECT_EQ(browser_threads_running(), 0u);
    }
}

TEST(MenuEvents, OpenWithoutAWindowDoesNothing) {
    Registry registry;
    FakeBackend backend(make_backend_config(registry));
    registry.attach(backend);
    choose(backend, "open");
    choose(backend, "tray-open");
    EXPECT_TRUE(backend.windows.empty());
    EXPECT_EQ(backend.exit_code, std::nullopt);
}

// Set-up against a panel that answers on loopback; the handler's threads are waited for while
// the main thread runs what they post.
class ReloadTest : public ::testing::Test {
  protected:
    ReloadTest()
        : home_env("HOME", home.path().string()), panel_env("PANEL_URL", start_panel()),
          backend(make_backend_config(registry)) {}

    std::string start_panel() {
        panel.routes().Get(
            "/", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        panel.start();
        return panel.url("/");
    }

    // Set-up, and the boot page loaded in the window: the panel is asked for only after it.
    void start() {
        backend.run();
        backend.fake_window()->options.handlers.on_load_finished("tramil://localhost/index.html");
    }

    // No reload and no open attempt (an older one, superseded, included) still runs.
    bool settled() {
        return running_threads() == 0 &&
               registry.boot_state()->status().phase != BootPhase::Waiting;
    }

    tramil::testing::HttpServer panel;
    TempDir home;
    ScopedEnv home_env;
    ScopedEnv panel_env;
    tramil::testing::LogCapture log;
    Registry registry;
    FakeBackend backend;
};

TEST_F(ReloadTest, ReloadsThePanelPageWhenTheWindowShowsIt) {
    start();
    // The phase turns ready just before the navigation is posted.
    ASSERT_TRUE(backend.run_posted_until(
        [&] { return settled() && !backend.fake_window()->calls.empty(); }));
    ASSERT_THAT(backend.fake_window()->calls, ElementsAre("navigate " + panel.url("/")));

    choose(backend, "reload");
    ASSERT_TRUE(backend.run_posted_until([&] { return backend.fake_window()->calls.size() == 2; }));
    ASSERT_TRUE(backend.run_posted_until([&] { return settled(); }));

    EXPECT_EQ(backend.fake_window()->calls.back(), "reload");
    EXPECT_EQ(registry.boot_state()->open_attempts.load(), 1u);
}

TEST_F(ReloadTest, StartsANewOpenAttemptForEachPressOffThePanel) {
    start();
    ASSERT_TRUE(backend.run_posted_until([&] { return settled(); }));
    // The window is back on the boot page (an error screen, say).
    backend.fake_window()->url = "tramil://localhost/index.html";

    choose(backend, "reload");
    choose(backend, "reload");
    ASSERT_TRUE(
        backend.run_posted_until([&] { return registry.boot_state()->open_attempts.load() == 3; }));
    ASSERT_TRUE(backend.run_posted_until([&] { return settled(); }));
    EXPECT_EQ(registry.boot_state()->open_attempts.load(), 3u);
    EXPECT_EQ(backend.fake_window()->calls.back(), "navigate " + panel.url("/"));
}

// HOME in a temporary folder and the `open` tool replaced by one that records its arguments.
class LibraryTest : public ::testing::Test {
  protected:
    LibraryTest() : home_env("HOME", home.path().string()) {
        tramil::testing::write_file(tools / "open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" +
                                                        opened().string() + "\"\n");
        std::filesystem::permissions(tools / "open", std::filesystem::perms::owner_all);
        tramil::tools::set_helper_folder(tools.path());
    }
    ~LibraryTest() override {
        wait_for_threads();
        tramil::tools::set_helper_folder(std::nullopt);
    }
    std::filesystem::path opened() const { return tools / "opened"; }
    std::string opened_text() const {
        return std::filesystem::exists(opened()) ? tramil::testing::read_file(opened()) : "";
    }
    static bool wait_for_threads() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (browser_threads_running() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return browser_threads_running() == 0;
    }
    static void write_record(const std::filesystem::path& home, const std::string& library) {
        std::filesystem::path support = home / "Library/Application Support/es.tramil.tramil";
        std::filesystem::create_directories(support);
        tramil::testing::write_file(support / "instalacion.json",
                                    "{\"library\":\"" + library + "\"}");
    }

    TempDir home;
    TempDir tools;
    ScopedEnv home_env;
};

TEST_F(LibraryTest, OpensTheLibraryFolderOnlyWhenItExists) {
    using std::filesystem::path;
    struct Case {
        std::string name;
        // Arranges a fresh HOME; returns what `open` must receive, empty for no call.
        std::function<std::string(const path& home)> arrange;
    };
    const std::vector<Case> cases = {
        {"no record, no default folder", [](const path&) { return std::string(); }},
        {"no record, default folder",
         [](const path& home) {
             std::filesystem::create_directories(home / "Documents/Tramil");
             return (home / "Documents/Tramil").string() + "\n";
         }},
        {"record, folder missing",
         [](const path& home) {
             write_record(home, (home / "Canales ñ").string());
             std::filesystem::create_directories(home / "Documents/Tramil");
             return std::string();
         }},
        {"record, folder present",
         [](const path& home) {
             write_record(home, (home / "Canales ñ").string());
             std::filesystem::create_directories(home / "Canales ñ");
             return (home / "Canales ñ").string() + "\n";
         }},
        {"record names a file",
         [](const path& home) {
             tramil::testing::write_file(home / "un-archivo", "x");
             write_record(home, (home / "un-archivo").string());
             return std::string();
         }},
        {"record names a link to a folder",
         [](const path& home) {
             std::filesystem::create_directories(home / "real");
             std::filesystem::create_directory_symlink(home / "real", home / "enlace");
             write_record(home, (home / "enlace").string());
             return (home / "enlace").string() + "\n";
         }},
    };
    for (const char* id : {"library", "tray-library"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(id) + ": " + c.name);
            TempDir case_home;
            ScopedEnv home_for_case("HOME", case_home.path().string());
            std::string expected = c.arrange(case_home.path());
            Registry registry;
            FakeBackend backend(make_backend_config(registry));
            registry.attach(backend);

            choose(backend, id);
            ASSERT_TRUE(wait_for_threads());

            EXPECT_EQ(opened_text(), expected);
            EXPECT_EQ(backend.exit_code, std::nullopt);
            std::filesystem::remove(opened());
        }
    }
}

TEST_F(LibraryTest, WithoutHomeNothingOpens) {
    ScopedEnv no_home("HOME", std::nullopt);
    open_library_folder();
    ASSERT_TRUE(wait_for_threads());
    EXPECT_EQ(opened_text(), "");
}

TEST_F(LibraryTest, AFailingToolIsIgnored) {
    std::filesystem::create_directories(home / "Documents/Tramil");
    tramil::tools::set_helper_folder(tools / "missing");
    open_library_folder();
    ASSERT_TRUE(wait_for_threads());
    EXPECT_FALSE(open_folder_and_wait(home / "Documents/Tramil"));
    tramil::tools::set_helper_folder(tools.path());
    EXPECT_TRUE(open_folder_and_wait(home / "Documents/Tramil"));
    EXPECT_FALSE(open_folder_and_wait(home / "nada"));
    EXPECT_FALSE(open_folder_and_wait(""));
    EXPECT_EQ(opened_text(), (home / "Documents/Tramil").string() + "\n");
}

} // namespace
} // namespace tramil
