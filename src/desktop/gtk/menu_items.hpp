// GTK menus built from the core's plain description, shared by the menu bar and the tray: items
// with ids, separators and submenus, and handles that change an item's label later.
#pragma once

#include "desktop/desktop.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tramil::desktop::gtk {

// One item's label, by way of the widget while it exists; set_text does nothing once it is gone.
class GtkMenuItemHandle final : public MenuItemHandle {
  public:
    explicit GtkMenuItemHandle(GtkWidget* item);
    ~GtkMenuItemHandle() override;
    GtkMenuItemHandle(const GtkMenuItemHandle&) = delete;
    GtkMenuItemHandle& operator=(const GtkMenuItemHandle&) = delete;

    void set_text(const std::string& text) override;
    // The item, or null once it is gone.
    GtkWidget* widget() const { return item_; }

  private:
    static void on_destroy(GtkWidget* widget, gpointer self);
    GtkWidget* item_;
};

using MenuItemHandles = std::map<std::string, std::shared_ptr<GtkMenuItemHandle>>;

struct MenuBuild {
    // Called with the id of a chosen item (Item and Predefined alike), on the main thread.
    std::function<void(const std::string& id)> on_activate;
    // Where accelerators go; none without it.
    GtkAccelGroup* accelerators = nullptr;
    // Predefined actions this desktop does not have; their items are shown disabled.
    std::function<bool(const std::string& id)> available = [](const std::string&) { return true; };
    // Filled with a handle for every item that has an id.
    MenuItemHandles* handles = nullptr;
};

// Appends `items` to `shell` (a GtkMenu or a GtkMenuBar), submenus included.
void append_menu_items(GtkMenuShell* shell, const std::vector<MenuItem>& items,
                       const MenuBuild& build);

} // namespace tramil::desktop::gtk
