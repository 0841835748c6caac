// What ends the application from outside, watched on the main loop: SIGTERM, SIGINT and SIGHUP,
// the loss of the session bus and the loss of the X display.
#pragma once

#include <functional>
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <string_view>

namespace tramil::desktop::gtk {

// `on_signal` runs on the main loop with the signal's name ("SIGTERM") for each of SIGTERM,
// SIGINT and SIGHUP, which no longer end the process by themselves.
void watch_stop_signals(const std::function<void(std::string_view name)>& on_signal);

// `on_lost` runs on the main loop once the bus closes the connection, which then no longer ends
// the process by itself.
void watch_session_bus(GDBusConnection* bus, std::function<void()> on_lost);

// `on_lost` runs when the connection to an X display breaks; the process must end inside it
// (the display's library ends it if it returns). Nothing for other displays.
void watch_x11_display(GdkDisplay* display, std::function<void()> on_lost);

} // namespace tramil::desktop::gtk
