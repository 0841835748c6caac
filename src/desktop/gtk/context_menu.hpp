// The page's context menu, built from the core's description instead of the web engine's own
// (whose items speak the engine's language and reload behind the application's back).
#pragma once

#include "desktop/desktop.hpp"

#include <functional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

class ContextMenu {
  public:
    // `on_menu_event` gets the ids of the chosen items that are not predefined.
    ContextMenu(std::vector<MenuItem> items, std::function<void(const std::string&)> on_menu_event);
    ~ContextMenu();
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    void attach(WebKitWebView* view);

  private:
    static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                    WebKitHitTestResult* hit, gpointer self);
    static void on_activate(GSimpleAction* action, GVariant* parameter, gpointer self);
    void fill(WebKitContextMenu* menu, WebKitHitTestResult* hit);

    std::vector<MenuItem> items_;
    std::function<void(const std::string&)> on_menu_event_;
    WebKitWebView* view_ = nullptr;
};

} // namespace tramil::desktop::gtk
