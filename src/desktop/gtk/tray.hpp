// The tray icon: an Ayatana AppIndicator (StatusNotifierItem) whose menu is built from the core's
// description. Without a tray host the indicator stays hidden but still exports its menu on the
// session bus.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/menu_items.hpp"

#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <string>

namespace tramil::desktop::gtk {

struct TraySetup {
    TrayOptions options;
    // Where the icon file is written (a private folder, created 0700 when missing).
    std::filesystem::path icon_folder;
    // The icon, a symbolic SVG.
    std::span<const std::uint8_t> glyph_svg;
    std::function<void(const std::string& id)> on_menu_event;
    // Filled with the handles of the items that have an id.
    MenuItemHandles* handles = nullptr;
};

class Tray {
  public:
    // Raises an internal fault when the icon cannot be written.
    explicit Tray(TraySetup setup);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Removes the icon's file, which hosts read while the tray shows: called when the
    // application ends, since the tray itself lives as long as the process.
    void remove_icon_file();

  private:
    GObjectRef<AppIndicator> indicator_;
    GtkWidget* menu_ = nullptr;
    std::filesystem::path icon_file_;
};

// The folder for the tray's icon file: under XDG_RUNTIME_DIR (GLib falls back to the user's
// cache folder without it). The file is there while the tray is.
std::filesystem::path tray_icon_folder(const std::string& application_id);

} // namespace tramil::desktop::gtk
