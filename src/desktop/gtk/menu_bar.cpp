#include "desktop/gtk/menu_bar.hpp"

#include "desktop/gtk/about_dialog.hpp"
#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/window_fill.hpp"

#include <string_view>

namespace tramil::desktop::gtk {
namespace {

constexpr std::string_view PREDEFINED = "predefined:";

// The bar lies on the window's dark background, where the theme's dark labels do not read; it
// gets colours of its own, the boot screen's (labels 17:1 on the bar). The open item is the
// accent (5:1 against the bar) with the background's dark ink on it (5.4:1), as «Reintentar».
// Its menus keep the theme's.
constexpr const char* BAR_NAME = "tramil-menu-bar";
constexpr const char* BAR_STYLE = R"(
#tramil-menu-bar { background-color: #15151a; border-bottom: 1px solid #34343e; }
#tramil-menu-bar > menuitem { color: #f4f4f6; }
#tramil-menu-bar > menuitem:hover { background-color: #ff2d55; color: #0b0b0e; }
)";

void style_bar(GtkWidget* bar) {
    gtk_widget_set_name(bar, BAR_NAME);
    // Once for the process; the screen keeps the provider.
    static const bool added = [] {
        auto css = GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_data(css.get(), BAR_STYLE, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                  GTK_STYLE_PROVIDER(css.get()),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
    (void)added;
}

void for_each_window(GtkWindow* window, void (*action)(GtkWidget*)) {
    GtkApplication* application = gtk_window_get_application(window);
    if (application == nullptr) {
        action(GTK_WIDGET(window));
        return;
    }
    // The list belongs to the application and may change while the windows are shown or hidden.
    GListHolder windows(g_list_copy(gtk_application_get_windows(application)));
    for (GList* each = windows.get(); each != nullptr; each = each->next) {
        action(GTK_WIDGET(each->data));
    }
}

void iconify(GtkWidget* window) {
    gtk_window_iconify(GTK_WINDOW(window));
}

struct Target {
    GtkWindow* window;
    WebKitWebView* view;
    std::string product_name;
    std::string version;
    std::function<bool()> can_hide;
};

void perform(const Target& target, std::string_view action) {
    GtkWindow* window = target.window;
    if (action == "about") {
        show_about_dialog(window, target.product_name, target.version);
    } else if (action == "hide") {
        bool can_hide = !target.can_hide || target.can_hide();
        for_each_window(window, can_hide ? gtk_widget_hide : iconify);
    } else if (action == "show-all") {
        for_each_window(window, gtk_widget_show);
    } else if (action == "close-window") {
        gtk_window_close(window);
    } else if (action == "undo") {
        webkit_web_view_execute_editing_command(target.view, WEBKIT_EDITING_COMMAND_UNDO);
    } else if (action == "redo") {
        webkit_web_view_execute_editing_command(target.view, WEBKIT_EDITING_COMMAND_REDO);
    } else if (action == "cut") {
        webkit_web_view_execute_editing_command(target.view, WEBKIT_EDITING_COMMAND_CUT);
    } else if (action == "copy") {
        webkit_web_view_execute_editing_command(target.view, WEBKIT_EDITING_COMMAND_COPY);
    } else if (action == "paste") {
        webkit_web_view_execute_editing_command(target.view, WEBKIT_EDITING_COMMAND_PASTE);
    } else if (action == "select-all") {
        webkit_web_view_execute_editing_command(target.view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    } else if (action == "fullscreen") {
        toggle_fullscreen(window);
    } else if (action == "minimize") {
        gtk_window_iconify(window);
    } else if (action == "zoom") {
        toggle_maximized(window);
    }
}

} // namespace

bool predefined_action_available(const std::string& id) {
    // There are no other applications' windows to hide here.
    return id != "predefined:hide-others";
}

GtkWidget* build_menu_bar(GtkWindow* window, WebKitWebView* view, const MenuBarSetup& setup) {
    auto accelerators = GObjectRef<GtkAccelGroup>::adopt(gtk_accel_group_new());
    gtk_window_add_accel_group(window, accelerators.get()); // the window keeps it

    // The menu bar lives as long as the window, which outlives every activation.
    Target target{window, view, setup.product_name, setup.version, setup.can_hide};
    auto on_menu_event = setup.on_menu_event;
    MenuBuild build;
    build.accelerators = accelerators.get();
    build.available = predefined_action_available;
    build.handles = setup.handles;
    build.on_activate = [target, on_menu_event](const std::string& id) {
        if (std::string_view(id).starts_with(PREDEFINED)) {
            perform(target, std::string_view(id).substr(PREDEFINED.size()));
        } else if (on_menu_event) {
            on_menu_event(id);
        }
    };
    GtkWidget* bar = gtk_menu_bar_new();
    style_bar(bar);
    append_menu_items(GTK_MENU_SHELL(bar), setup.items, build);
    return bar;
}

} // namespace tramil::desktop::gtk
