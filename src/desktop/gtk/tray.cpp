#include "desktop/gtk/tray.hpp"

#include "base/fault.hpp"

#include <cerrno>
#include <cstring>
#include <span>
#include <sys/stat.h>

namespace tramil::desktop::gtk {
namespace {

// A symbolic name: hosts that know the convention draw the glyph in their panel's colour.
constexpr const char* ICON_NAME = "tramil-tray-symbolic";

std::filesystem::path write_icon(const std::filesystem::path& folder,
                                 std::span<const std::uint8_t> svg) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        raise_fault("cannot create " + folder.string() + ": " + std::strerror(errno));
    }
    // The folder may have been there already; it must be ours alone.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        raise_fault(folder.string() + " is not a folder of this user");
    }
    chmod(folder.c_str(), 0700);
    std::filesystem::path file = folder / (std::string(ICON_NAME) + ".svg");
    GError* error = nullptr;
    // Written to a temporary file and renamed over the old one.
    if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(svg.data()),
                             static_cast<gssize>(svg.size()), &error)) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        raise_fault("cannot write the tray icon: " + message);
    }
    return file;
}

} // namespace

std::filesystem::path tray_icon_folder(const std::string& application_id) {
    return std::filesystem::path(g_get_user_runtime_dir()) / application_id;
}

Tray::Tray(TraySetup setup) {
    // Only written: the host that shows the icon draws it, and this process need not load an
    // SVG renderer for it.
    icon_file_ = write_icon(setup.icon_folder, setup.glyph_svg);

    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    MenuBuild build;
    build.on_activate = setup.on_menu_event;
    build.handles = setup.handles;
    append_menu_items(GTK_MENU_SHELL(menu_), setup.options.items, build);
    gtk_widget_show_all(menu_);

    indicator_ = GObjectRef<AppIndicator>::adopt(app_indicator_new_with_path(
        setup.options.id.c_str(), ICON_NAME, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
        setup.icon_folder.c_str()));
    if (!indicator_) {
        raise_fault("cannot create the tray icon");
    }
    // The title is what hosts show as the tooltip; no label goes next to the icon.
    app_indicator_set_title(indicator_.get(), setup.options.tooltip.c_str());
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
}

Tray::~Tray() {
    indicator_.reset();
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
    remove_icon_file();
}

void Tray::remove_icon_file() {
    if (icon_file_.empty()) {
        return;
    }
    // The folder goes too when nothing else is in it.
    std::error_code ignored;
    std::filesystem::remove(icon_file_, ignored);
    std::filesystem::remove(icon_file_.parent_path(), ignored);
    icon_file_.clear();
}

} // namespace tramil::desktop::gtk
