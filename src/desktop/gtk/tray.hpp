// The tray icon: an Ayatana AppIndicator (StatusNotifierItem) whose menu is built from the core's
// description. Without a tray host the indicator stays hidden but still exports its menu on the
// session bus.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/menu_items.hpp"
#include "desktop/gtk/tray_tooltip.hpp"

#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <memory>
#include <string>
#include <vector>

namespace tramil::desktop::gtk {

struct TraySetup {
    TrayOptions options;
    // Where the icon files go: a private folder (created 0700 when missing), in which the tray
    // makes one of its own.
    std::filesystem::path icon_folder;
    // The icon, a symbolic SVG, and the same drawn as it is at the sizes of trays.
    std::span<const std::uint8_t> glyph_svg;
    std::vector<IconPng> glyph_pngs;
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

    // Whether the icon is drawn by this process, on an XEmbed tray, rather than by a host.
    void drawn_here(bool here);

    // Removes the icon's files and folders, which hosts read while the tray shows: called when
    // the application ends, since the tray itself lives as long as the process.
    void remove_icon_file();

  private:
    static void on_description_changed(GObject* item, GParamSpec*, gpointer self);
    void describe(const char* text);

    GObjectRef<AppIndicator> indicator_;
    GtkWidget* menu_ = nullptr;
    GObjectRef<GtkWidget> menu_ref_; // ours beside the indicator's until destroyed
    std::string tooltip_;
    std::string description_;
    const char* icon_name_;
    GtkWidget* described_by_ = nullptr;
    std::unique_ptr<TrayToolTip> tooltip_text_;
    std::vector<std::filesystem::path> icon_files_;   // the glyph under both names
    std::vector<std::filesystem::path> icon_folders_; // theirs, each after those inside it
};

// "{tooltip} — {text}", or the tooltip alone when the text is empty.
std::string tray_description(const std::string& tooltip, const std::string& text);

// The folder for the tray's icon files: under XDG_RUNTIME_DIR (GLib falls back to the user's
// cache folder without it). Each tray writes them in a folder of its own inside it, there while
// the tray is; the shared folder goes with the last of them.
std::filesystem::path tray_icon_folder(const std::string& application_id);

} // namespace tramil::desktop::gtk
