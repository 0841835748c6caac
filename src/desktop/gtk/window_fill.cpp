#include "desktop/gtk/window_fill.hpp"

#include "base/log.hpp"
#include "desktop/gtk/user_data.hpp"

#include <gdk/gdkx.h>
#include <utility>

namespace tramil::desktop::gtk {
namespace {

constexpr const char* FILL_KEY = "tramil-fill-by-hand";

// Whether the window manager carries out requests for `which`: a Wayland compositor always; on
// X11 one that lists the state in _NET_SUPPORTED (with none running, nothing is listed).
bool window_manager_fills(GtkWindow* window, Fill which) {
    GtkWidget* widget = GTK_WIDGET(window);
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget))) {
        return true;
    }
    const char* hint =
        which == Fill::FullScreen ? "_NET_WM_STATE_FULLSCREEN" : "_NET_WM_STATE_MAXIMIZED_VERT";
    return gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(widget),
                                               gdk_atom_intern_static_string(hint)) != FALSE;
}

// What the window keeps as its object data.
struct Kept {
    FillByHand fill;
    std::function<void()> changed;
};

Kept* kept_data(GtkWindow* window) {
    return static_cast<Kept*>(g_object_get_data(G_OBJECT(window), FILL_KEY));
}

const FillByHand* kept(GtkWindow* window) {
    const Kept* found = kept_data(window);
    return found != nullptr ? &found->fill : nullptr;
}

Kept& keep(GtkWindow* window) {
    if (Kept* found = kept_data(window)) {
        return *found;
    }
    gpointer made = UserData<Kept>::make();
    g_object_set_data_full(G_OBJECT(window), FILL_KEY, made, UserData<Kept>::destroy);
    return UserData<Kept>::of(made);
}

Rect rect(const GdkRectangle& r) {
    return {r.x, r.y, r.width, r.height};
}

void toggle_by_hand(GtkWindow* window, Fill which, Rect now) {
    GdkMonitor* monitor = monitor_of(window);
    if (monitor == nullptr) {
        log::log_line("ventana: sin gestor de ventanas ni monitor; se queda como está");
        return;
    }
    GdkRectangle geometry, area;
    gdk_monitor_get_geometry(monitor, &geometry); // logical pixels in GTK3
    gdk_monitor_get_workarea(monitor, &area);
    Kept& data = keep(window);
    FillByHand& fill = data.fill;
    bool was_on = which == Fill::FullScreen ? fill.fullscreen() : fill.maximized();
    Rect place = fill.toggle(which, now, rect(geometry), rect(area));
    log::log_line(fill_by_hand_line(which, !was_on, place));
    gtk_window_move(window, place.x, place.y);
    gtk_window_resize(window, place.width, place.height);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (fill.fullscreen() && gdk != nullptr) {
        gdk_window_raise(gdk); // over every other window, as full screen is
    }
    if (data.changed) {
        data.changed();
    }
}

Rect where(GtkWindow* window) {
    Rect now;
    gtk_window_get_position(window, &now.x, &now.y);
    gtk_window_get_size(window, &now.width, &now.height);
    return now;
}

void toggle(GtkWindow* window, Fill which) {
    // Once kept by hand, the states stay so until both are off again.
    const FillByHand* fill = kept(window);
    if ((fill != nullptr && fill->filled()) || !window_manager_fills(window, which)) {
        toggle_by_hand(window, which, where(window));
        return;
    }
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
    if (which == Fill::FullScreen) {
        if ((state & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
            gtk_window_unfullscreen(window);
        } else {
            gtk_window_fullscreen(window);
        }
    } else if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

} // namespace

GdkMonitor* monitor_of(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkMonitor* found = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (found == nullptr) {
        found = gdk_display_get_primary_monitor(display);
    }
    if (found == nullptr && gdk_display_get_n_monitors(display) > 0) {
        found = gdk_display_get_monitor(display, 0);
    }
    return found;
}

void toggle_fullscreen(GtkWindow* window) {
    toggle(window, Fill::FullScreen);
}

void toggle_maximized(GtkWindow* window) {
    toggle(window, Fill::Maximized);
}

void maximize_before_showing(GtkWindow* window, Rect normal) {
    const FillByHand* fill = kept(window);
    if (fill != nullptr && fill->maximized()) {
        return;
    }
    if (window_manager_fills(window, Fill::Maximized)) {
        gtk_window_maximize(window);
        return;
    }
    toggle_by_hand(window, Fill::Maximized, normal);
}

const FillByHand* filled_by_hand(GtkWindow* window) {
    const FillByHand* fill = kept(window);
    return fill != nullptr && fill->filled() ? fill : nullptr;
}

void on_filled_by_hand(GtkWindow* window, std::function<void()> changed) {
    keep(window).changed = std::move(changed);
}

} // namespace tramil::desktop::gtk
