// The main window's menu bar: the application's own items report their ids, the predefined
// ones carry out the standard action they name (see desktop::MenuItem) on this window and its web
// view.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/gtk/menu_items.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

struct MenuBarSetup {
    std::vector<MenuItem> items;
    std::string product_name;
    std::string version;
    // An own item was chosen.
    std::function<void(const std::string& id)> on_menu_event;
    // Filled with the handles of the items that have an id.
    MenuItemHandles* handles = nullptr;
    // Whether a hidden window can be found again (a tray shows the icon); else hiding minimizes.
    std::function<bool()> can_hide;
};

// Builds the menu bar for `window` and its `view` and adds its shortcuts to the window. The
// returned widget is floating, for the caller to pack.
GtkWidget* build_menu_bar(GtkWindow* window, WebKitWebView* view, const MenuBarSetup& setup);

// Whether this desktop has the predefined action named by `id`.
bool predefined_action_available(const std::string& id);

} // namespace tramil::desktop::gtk
