#include "desktop/gtk/tray.hpp"

#include "base/fault.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/icon_theme_folder.hpp"

#include <cerrno>
#include <cstring>
#include <gdk/gdkwayland.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tramil::desktop::gtk {
namespace {

// A symbolic name: StatusNotifierItem hosts that know the convention draw the glyph in their
// panel's colour.
constexpr const char* SYMBOLIC_ICON_NAME = "tramil-tray-symbolic";
// The same glyph under a plain name, drawn as it is (a light fill inside a dark outline, which
// reads on dark and light trays alike): for the XEmbed tray, where this process draws the icon
// itself and the toolkit would paint a symbolic one in its own text colour, whatever the tray's.
// It comes drawn at the sizes of trays, in the hicolor theme's folders under the icon folder, so
// that this process never loads an SVG renderer.
constexpr const char* PLAIN_ICON_NAME = "tramil-tray";

void make_private_folder(const std::filesystem::path& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        raise_fault("cannot create " + folder.string() + ": " + std::strerror(errno));
    }
    // The folder may have been there already; it must be ours alone.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        raise_fault(folder.string() + " is not a folder of this user");
    }
    chmod(folder.c_str(), 0700);
}

// A folder of this instance's own inside `shared` ("PID-XXXXXX"): two sessions of one user may
// share XDG_RUNTIME_DIR, and each Tramil removes only what it made.
std::filesystem::path instance_folder(const std::filesystem::path& shared) {
    make_private_folder(shared);
    std::string name = (shared / (std::to_string(getpid()) + "-XXXXXX")).string();
    if (g_mkdtemp_full(name.data(), 0700) == nullptr) {
        raise_fault("cannot create a folder in " + shared.string() + ": " + std::strerror(errno));
    }
    return name;
}

void write_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    GError* raw_error = nullptr;
    // Written to a temporary file and renamed over the old one.
    if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                             static_cast<gssize>(bytes.size()), &raw_error)) {
        GErrorHolder error(raw_error);
        raise_fault("cannot write the tray icon: " +
                    std::string(error ? error->message : "unknown error"));
    }
}

} // namespace

std::filesystem::path tray_icon_folder(const std::string& application_id) {
    return std::filesystem::path(g_get_user_runtime_dir()) / application_id;
}

Tray::Tray(TraySetup setup) : icon_name_(SYMBOLIC_ICON_NAME) {
    // Only written: the host that shows the icon draws it, and this process need not load an
    // SVG renderer for it.
    std::filesystem::path shared = setup.icon_folder;
    std::filesystem::path folder = instance_folder(shared);
    icon_files_.push_back(folder / (std::string(SYMBOLIC_ICON_NAME) + ".svg"));
    write_file(icon_files_.back(), setup.glyph_svg);
    std::filesystem::path theme = folder / "hicolor";
    for (const IconPng& drawn : setup.glyph_pngs) {
        std::filesystem::path apps = theme / icon_theme_folder(drawn) / "apps";
        make_private_folder(apps);
        icon_folders_.insert(icon_folders_.begin(), {apps, apps.parent_path()});
        icon_files_.push_back(apps / (std::string(PLAIN_ICON_NAME) + ".png"));
        write_file(icon_files_.back(), drawn.png);
    }
    if (!setup.glyph_pngs.empty()) {
        icon_folders_.push_back(theme);
    }
    icon_folders_.push_back(folder);
    icon_folders_.push_back(shared);

    menu_ = gtk_menu_new();
    menu_ref_ = GObjectRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(menu_)));
    MenuBuild build;
    build.on_activate = setup.on_menu_event;
    build.handles = setup.handles;
    append_menu_items(GTK_MENU_SHELL(menu_), setup.options.items, build);
    gtk_widget_show_all(menu_);
    atk_object_set_name(gtk_widget_get_accessible(menu_), setup.options.tooltip.c_str());

    indicator_ = GObjectRef<AppIndicator>::adopt(
        app_indicator_new_with_path(setup.options.id.c_str(), icon_name_,
                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.c_str()));
    if (!indicator_) {
        raise_fault("cannot create the tray icon");
    }
    if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
        // Without a StatusNotifierItem host the indicator falls back to an XEmbed icon, which a
        // Wayland display cannot show (the toolkit only complains about its missing window).
        AppIndicatorClass* kind = APP_INDICATOR_GET_CLASS(indicator_.get());
        kind->fallback = [](AppIndicator*) -> GtkStatusIcon* { return nullptr; };
        kind->unfallback = [](AppIndicator*, GtkStatusIcon*) {};
    }
    // The title is what hosts show as the tooltip; no label goes next to the icon.
    app_indicator_set_title(indicator_.get(), setup.options.tooltip.c_str());
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);

    tooltip_ = setup.options.tooltip;
    // The indicator's object path on the bus, from its id.
    auto bus =
        GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    tooltip_text_ = std::make_unique<TrayToolTip>(
        bus.get(), "/org/ayatana/NotificationItem/" + setup.options.id, tooltip_);
    if (setup.handles != nullptr) {
        if (auto found = setup.handles->find(setup.options.described_by);
            found != setup.handles->end() && found->second->widget() != nullptr) {
            described_by_ = found->second->widget();
            g_signal_connect(described_by_, "notify::label", G_CALLBACK(on_description_changed),
                             this);
        }
    }
    describe(described_by_ != nullptr ? gtk_menu_item_get_label(GTK_MENU_ITEM(described_by_))
                                      : nullptr);
}

void Tray::on_description_changed(GObject* item, GParamSpec*, gpointer self) {
    guard_callback(
        [&] { static_cast<Tray*>(self)->describe(gtk_menu_item_get_label(GTK_MENU_ITEM(item))); });
}

void Tray::describe(const char* text) {
    description_ = tray_description(tooltip_, text != nullptr ? text : "");
    tooltip_text_->set_text(text != nullptr ? text : "");
    app_indicator_set_icon_full(indicator_.get(), icon_name_, description_.c_str());
}

void Tray::drawn_here(bool here) {
    const char* name = here ? PLAIN_ICON_NAME : SYMBOLIC_ICON_NAME;
    if (name != icon_name_) {
        icon_name_ = name;
        app_indicator_set_icon_full(indicator_.get(), icon_name_, description_.c_str());
    }
}

std::string tray_description(const std::string& tooltip, const std::string& text) {
    return text.empty() ? tooltip : tooltip + " — " + text;
}

Tray::~Tray() {
    if (described_by_ != nullptr) {
        g_signal_handlers_disconnect_by_data(described_by_, this);
    }
    indicator_.reset();
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
        menu_ref_.reset();
    }
    remove_icon_file();
}

void Tray::remove_icon_file() {
    // The folders go too when nothing else is in them.
    std::error_code ignored;
    for (const std::filesystem::path& file : icon_files_) {
        std::filesystem::remove(file, ignored);
    }
    for (const std::filesystem::path& folder : icon_folders_) {
        std::filesystem::remove(folder, ignored);
    }
    icon_files_.clear();
    icon_folders_.clear();
}

} // namespace tramil::desktop::gtk
