// A toplevel window holding one web view, as the core's Window.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/gtk/command_bridge.hpp"
#include "desktop/gtk/context_menu.hpp"
#include "desktop/gtk/drop_guard.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/load_watch.hpp"
#include "desktop/gtk/page_events.hpp"
#include "desktop/gtk/script_dialogs.hpp"
#include "desktop/window_state.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

struct WebWindowSetup {
    GtkApplication* application = nullptr;
    WebKitWebContext* context = nullptr;
    std::shared_ptr<const CommandTable> commands;
    std::string product_name;
    // 32 x 32 RGBA pixels, for the window and as the default of every other window.
    std::span<const std::uint8_t> window_icon_rgba;
    // The themed icon whose PNG sizes the window shows when the icon theme has it (an installed
    // copy); else the compiled-in icon.
    std::string icon_name;
    std::optional<WindowState> saved;
    // Called whenever the size, position or state changed.
    std::function<void()> on_state_changed;
    // Whether a hidden window can be found again (a tray shows the icon); closing the window
    // minimizes it otherwise. Always hidden without it.
    std::function<bool()> can_hide;
    // Builds the menu bar shown above the web view; no menu bar without it.
    std::function<GtkWidget*(GtkWindow* window, WebKitWebView* view)> menu_bar;
    // Gets the ids of the context menu's own items.
    std::function<void(const std::string& id)> on_menu_event;
    // Where the web process module is expected, for the line that says it does not run.
    std::string web_extension;
};

class WebWindow final : public Window {
  public:
    // Builds the window, restores `setup.saved`, shows it and starts loading `options.url`.
    WebWindow(const WindowOptions& options, WebWindowSetup setup);
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    std::string label() const override { return label_; }
    void show() override;
    void hide() override;
    void unminimize() override;
    void focus() override;
    bool is_visible() const override;
    bool is_on_screen() const override;
    bool has_open_dialog() const override;
    bool is_loading() const override;
    void set_commit_limit(std::chrono::milliseconds limit) override;
    std::string current_url() const override;
    bool navigate(const std::string& url) override;
    bool reload() override;
    void evaluate(const std::string& script, std::chrono::milliseconds deadline,
                  std::function<void(Result<std::string>)> done) override;
    Size logical_size() const override;
    std::optional<Size> monitor_size() const override;
    void set_logical_size(Size size) override;
    void center() override;

    // What the window-state memory keeps now.
    WindowState state();
    // The state as the last events left it, without asking the window system (which may be
    // gone).
    WindowState remembered_state() const;

    // The view whose downloads this window decides.
    WebKitWebView* web_view() const { return view_; }
    // A download that the view's page started: its handler, or nothing when it is refused.
    std::optional<std::function<void(const DownloadReport&)>>
    admit_download(WebKitDownload* download) {
        return page_events_.admit_download(download);
    }

  private:
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean on_visibility(GtkWidget* widget, GdkEventVisibility* event, gpointer self);
    void restore(const WindowState& saved);
    void paint_window_background(const std::string& colour);
    void fit_first_size(const WindowOptions& options);
    void remember_geometry();
    // Shrinks the window and moves it into its monitor's work area when, with the window
    // manager's frame, it does not fit there (a large scale factor on a small screen).
    void fit_frame_in_work_area();
    GdkMonitor* monitor() const;

    std::string label_;
    // The address last asked for, reported until the web view has one of its own (it gets it
    // only once the load has really started).
    std::string requested_url_;
    GtkWidget* window_ = nullptr;
    GObjectRef<GtkWidget> window_ref_; // ours beside the toolkit's until destroyed
    WebKitWebView* view_ = nullptr;
    // Kept alive until the members below have disconnected from them.
    GObjectRef<WebKitWebView> view_ref_;
    GObjectRef<WebKitUserContentManager> manager_ref_;
    LoadWatch load_watch_;
    PageEvents page_events_;
    CommandBridge bridge_;
    ContextMenu context_menu_;
    DropGuard drop_guard_;
    ScriptDialogs dialogs_;
    std::function<void()> on_state_changed_;
    std::function<bool()> can_hide_;
    GdkVisibilityState visibility_ = GDK_VISIBILITY_UNOBSCURED;
    // The size asked for and not yet confirmed by the window system. A restored size is
    // reported as it was saved until the first configure, even when the minimum size makes the
    // window larger, so that an unusable saved size can be seen and repaired.
    std::optional<Size> pending_size_;
    bool pending_until_configure_ = false;
    int min_width_ = 0, min_height_ = 0;
    // The frame was seen once the window manager framed the window (fit_frame_in_work_area).
    bool frame_checked_ = false;
    int frame_fixes_ = 0;
    std::optional<GdkRectangle> frame_fix_; // the place and size last asked for
    WindowState normal_;     // size and position outside maximized and full-screen states
    GdkWindowState flags_{}; // as the last window-state event said
    bool decorated_ = true;
};

} // namespace tramil::desktop::gtk
