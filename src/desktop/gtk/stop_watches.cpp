/*
 * Routes three outside causes of shutdown to callbacks given by the caller. Unix signals and the
 * bus's "closed" signal arrive through GLib with a heap-allocated callback as their data, while
 * Xlib's error handler takes no data and reads its callback from a static.
 */
#include "desktop/gtk/stop_watches.hpp"

#include "desktop/gtk/callback_guard.hpp"

#include <array>
#include <csignal>
#include <gdk/gdkx.h>
#include <glib-unix.h>

namespace tramil::desktop::gtk {
namespace {

struct StopSignal {
    int number;
    std::string_view name;
};

constexpr std::array<StopSignal, 3> STOP_SIGNALS = {
    StopSignal{SIGTERM, "SIGTERM"}, StopSignal{SIGINT, "SIGINT"}, StopSignal{SIGHUP, "SIGHUP"}};

// The data of one signal's watch. The name can be a view because it points at a string literal in
// STOP_SIGNALS.
struct SignalWatch {
    std::function<void(std::string_view)> on_signal;
    std::string_view name;
};

gboolean on_stop_signal(gpointer data) {
    guard_callback([data] {
        auto* watch = static_cast<SignalWatch*>(data);
        watch->on_signal(watch->name);
    });
    // Keeps the watch installed, so a second SIGTERM is reported as well.
    return G_SOURCE_CONTINUE;
}

void on_bus_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
    guard_callback([data] { (*static_cast<std::function<void()>*>(data))(); });
}

// Xlib takes a plain function; there is one display.
std::function<void()>& display_lost() {
    static std::function<void()> on_lost;
    return on_lost;
}

int on_x_io_error(Display*) {
    guard_callback([] { display_lost()(); });
    return 0;
}

} // namespace

void watch_stop_signals(const std::function<void(std::string_view name)>& on_signal) {
    for (const StopSignal& stop : STOP_SIGNALS) {
        // Watched for the life of the process.
        g_unix_signal_add(stop.number, on_stop_signal, new SignalWatch{on_signal, stop.name});
    }
}

void watch_session_bus(GDBusConnection* bus, std::function<void()> on_lost) {
    if (bus == nullptr) {
        return;
    }
    // GIO would otherwise end the process when the session bus goes away, before the callback
    // could do its work.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_signal_connect_data(
        bus, "closed", G_CALLBACK(on_bus_closed), new std::function<void()>(std::move(on_lost)),
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        G_CONNECT_DEFAULT);
}

void watch_x11_display(GdkDisplay* display, std::function<void()> on_lost) {
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return;
    }
    // Stored before the handler is installed, so on_x_io_error does not find an empty function.
    display_lost() = std::move(on_lost);
    XSetIOErrorHandler(on_x_io_error);
}

} // namespace tramil::desktop::gtk
