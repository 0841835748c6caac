// Desktop notifications: org.freedesktop.Notifications on the session bus, asked without waiting
// for its answer, so that a server that hangs never holds up the main loop.
#pragma once

#include <functional>
#include <gio/gio.h>
#include <string>

namespace tramil::desktop::gtk {

// How long the server has to answer before the call is given up (and logged).
inline constexpr int NOTIFY_TIMEOUT_MS = 10000;

// Asks the notification server on `bus` to show a notification from `app_name` with `title` and
// `body`, both shown as plain text: the body is escaped only for a server whose capabilities
// (GetCapabilities, asked first, also without waiting) list "body-markup". Main thread; returns
// at once. Without a bus nothing is shown;
// a server that refuses or does not answer in time gets one log line. `answered` runs on the main
// thread once the server has answered or the call was given up (at once without a bus).
void show_notification(GDBusConnection* bus, const std::string& app_name, const std::string& title,
                       const std::string& body, std::function<void()> answered = {});

} // namespace tramil::desktop::gtk
