/*
 * Checks the tray menu's contents, its place in set-up and its failures. `tray_options` describes
 * the items; `create_tray` has the registry's backend build them, then puts the handles of the
 * summary and version items in the registry's two holders. The holders must therefore be
 * registered, and the backend attached, before it is called.
 */
#include "app/startup.hpp"
#include "app/tray_menu.hpp"
#include "base/fault.hpp"
#include "base/identity.hpp"
#include "base/thread.hpp"
#include "shared/registry.hpp"
#include "support/fake_desktop.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace tramil {
namespace {

using desktop::MenuItem;
using tramil::testing::FakeBackend;
using tramil::testing::FakeMenuItem;
using tramil::testing::ScopedEnv;

TEST(TrayOptions, TheIconAndItsEightItemsInOrder) {
    struct Row {
        MenuItem::Kind kind;
        const char* id;
        std::string label;
        bool enabled;
    };
    // Separators have neither id nor label but still count as enabled. The summary and version
    // rows are disabled because they only show text.
    const Row rows[] = {
        {MenuItem::Kind::Item, "tray-open", "Abrir el panel", true},
        {MenuItem::Kind::Separator, "", "", true},
        {MenuItem::Kind::Item, "tray-summary", "Comprobando el panel\xE2\x80\xA6", false},
        {MenuItem::Kind::Item, "tray-version", "Versión de la app: " + std::string(VERSION), false},
        {MenuItem::Kind::Separator, "", "", true},
        {MenuItem::Kind::Item, "tray-library", "Abrir carpeta Canales", true},
        {MenuItem::Kind::Separator, "", "", true},
        {MenuItem::Kind::Item, "tray-quit", "Salir de Tramil", true},
    };
    desktop::TrayOptions options = tray_options();

    EXPECT_EQ(options.id, "tramil");
    EXPECT_EQ(options.tooltip, "Tramil");
    // Stops the test on a different count, since the loop indexes `rows` by the size of the other
    // list.
    ASSERT_EQ(options.items.size(), std::size(rows));
    for (std::size_t i = 0; i < options.items.size(); ++i) {
        const MenuItem& item = options.items[i];
        SCOPED_TRACE("item " + std::to_string(i + 1));
        EXPECT_EQ(item.kind, rows[i].kind);
        EXPECT_EQ(item.id, rows[i].id);
        EXPECT_EQ(item.label, rows[i].label);
        EXPECT_EQ(item.enabled, rows[i].enabled);
        EXPECT_EQ(item.shortcut, std::nullopt);
        EXPECT_TRUE(item.children.empty());
    }
}

// Records whether the main window existed when the tray was built.
class OrderedApp : public FakeBackend {
  public:
    using FakeBackend::FakeBackend;
    // Notes the count before handing over to the base class, so it describes the moment the tray
    // was asked for.
    void create_tray(const desktop::TrayOptions& options) override {
        windows_at_tray = windows.size();
        FakeBackend::create_tray(options);
    }
    // Stays empty if no tray is ever asked for, which keeps that case apart from a tray built with
    // no window.
    std::optional<std::size_t> windows_at_tray;
};

// The window comes first, so that the web engine starts and the first navigation is asked for
// before the tray is built.
TEST(TraySetUp, IsBuiltAfterTheWindowAndFillsTheTwoHolders) {
    tramil::testing::TempDir home;
    tramil::testing::HttpServer panel;
    panel.routes().Get("/",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    panel.start();
    ScopedEnv home_env("HOME", home.path().string());
    ScopedEnv panel_env("PANEL_URL", panel.url("/"));
    tramil::testing::LogCapture log;
    Registry registry;
    // Declared last, so it is destroyed first; the attempt therefore has to be over before the
    // test returns.
    OrderedApp backend(make_backend_config(registry));

    backend.run();

    ASSERT_EQ(backend.trays.size(), 1u);
    EXPECT_EQ(backend.windows_at_tray, 1u);
    EXPECT_EQ(backend.windows.size(), 1u);
    ASSERT_NE(registry.tray_line()->item(), nullptr);
    ASSERT_NE(registry.tray_version()->item(), nullptr);
    // Compares pointers: the holder must have the very handle the backend gives for that id, not
    // another with the same text.
    EXPECT_EQ(registry.tray_line()->item(), backend.menu_item("tray-summary"));
    EXPECT_EQ(registry.tray_version()->item(), backend.menu_item("tray-version"));
    // The cast is unchecked and relies on the fake backend making its items as `FakeMenuItem`.
    auto version = std::static_pointer_cast<FakeMenuItem>(registry.tray_version()->item());
    EXPECT_EQ(version->text(), "Versión de la app: " + std::string(VERSION));

    // The first open attempt ends before its objects go: its thread hands the window the panel
    // after it has set the phase.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Checks every 5 ms for at most 20 s. Both conditions count, because the phase changes while
    // the thread still has work to post.
    while ((registry.boot_state()->status().phase == BootPhase::Waiting || running_threads() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Runs what the thread left behind while the window and the registry still exist.
    backend.run_posted();
}

// A layer whose tray has none of the items asked for.
class ItemlessApp : public FakeBackend {
  public:
    // The tray itself still gets built; only the lookup of its items by id comes back null.
    std::shared_ptr<desktop::MenuItemHandle> menu_item(const std::string&) override {
        return nullptr;
    }
};

TEST(TraySetUp, MissingHoldersOrItemsAreInternalFaults) {
    {
        FakeBackend backend;
        Registry registry;
        registry.attach(backend);
        // No holders were registered, and the fault comes before the backend is asked for
        // anything, so no tray is left behind.
        EXPECT_THROW(create_tray(registry), InternalFault);
        EXPECT_TRUE(backend.trays.empty());
    }
    {
        ItemlessApp backend;
        Registry registry;
        registry.attach(backend);
        // With the holders in place, the call gets as far as looking up the items, and it is their
        // absence that raises the fault.
        registry.register_tray_items();
        EXPECT_THROW(create_tray(registry), InternalFault);
        // The holder exists but was given nothing, so a failed call leaves it as it was.
        EXPECT_EQ(registry.tray_line()->item(), nullptr);
    }
}

} // namespace
} // namespace tramil
