// The application: one GtkApplication (single instance over D-Bus), one web context with the
// asset scheme, the windows, the window-state memory and the main-loop hand-over. A second start
// of the application is the only "reopen" there is on this desktop: it reaches
// `on_second_instance`; `on_reopen` is never called. The window `main` carries the menu bar of
// the configuration; its items and the tray's report to `on_menu_event`. Closing or hiding a
// window hides it only while a tray can bring it back; otherwise it is minimized, and a window
// that was hidden is shown again when the tray goes away.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/gtk/command_bridge.hpp"
#include "desktop/gtk/downloads.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/menu_items.hpp"
#include "desktop/gtk/minimize_support.hpp"
#include "desktop/gtk/renderer.hpp"
#include "desktop/gtk/source_holder.hpp"
#include "desktop/gtk/tray.hpp"
#include "desktop/gtk/tray_presence.hpp"
#include "desktop/gtk/web_window.hpp"
#include "desktop/window_state.hpp"

#include <atomic>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

class GtkBackend final : public Backend {
  public:
    explicit GtkBackend(BackendConfig config);
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    void post(std::function<void()> fn) override;
    void exit(int code) override;
    // Saves the window state, gives up the single-instance name, closes the windows (their web
    // processes end and are reaped) and replaces the process. When the exec fails it returns,
    // with no window left.
    void restart(const std::vector<std::string>& environment) override;

    Window* create_window(const WindowOptions& options) override;
    Window* window(const std::string& label) override;
    // Once; a second tray is an internal fault.
    void create_tray(const TrayOptions& options) override;
    std::shared_ptr<MenuItemHandle> menu_item(const std::string& id) override;
    void notify(const std::string& title, const std::string& body) override;

    int run() override;

  private:
    static void on_activate(GApplication* application, gpointer self);
    static void on_initialize_web_extensions(WebKitWebContext* context, gpointer self);
    static gboolean on_state_timer(gpointer self);
    void activate();
    // In a second start: when the instance already running is of another build, says so through
    // the configuration's handler before handing over to it.
    void tell_of_another_build();
    void state_changed();
    void save_window_state();
    void release_instance_name();
    // Closes the windows and the web context, waits a little for the web engine's helpers, then
    // ends every child left.
    void end_child_processes();
    // The X display is gone: one line, the remembered window state saved, exit status 1.
    [[noreturn]] void display_lost();
    void menu_event(const std::string& id);
    // The handler of a download of one of the windows, or nothing when it is refused.
    std::optional<Downloads::Handler> admit_download(WebKitDownload* download);
    // What minimizing does here, for the line of a desktop without a tray.
    Minimizing minimizing() const;
    void tray_presence_changed(TrayHost host);
    bool can_hide() const;

    BackendConfig config_;
    // Notifications asked for whose server has not answered yet (any thread adds one).
    std::shared_ptr<std::atomic<int>> unanswered_notifications_ =
        std::make_shared<std::atomic<int>>(0);
    GObjectRef<GtkApplication> application_;
    GObjectRef<WebKitWebContext> context_;
    // The windows' downloads; it outlives the windows and the context, for the folders that the
    // engine's processes leave until they end.
    std::unique_ptr<Downloads> downloads_;
    RendererSetting renderer_;
    std::shared_ptr<const CommandTable> commands_;
    WindowStateFile state_file_;
    std::map<std::string, std::unique_ptr<WebWindow>> windows_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<TrayPresence> tray_presence_;
    MenuItemHandles menu_items_;
    // The origins the windows' pages may load at the top level, handed to every
    // web process as it starts (the processes serve all windows alike).
    std::vector<url::OriginTuple> navigable_origins_;
    bool activated_ = false;
    bool held_ = false;
    bool restarting_ = false;
    SourceHolder state_timer_;
    int exit_code_ = 0;
};

} // namespace tramil::desktop::gtk
