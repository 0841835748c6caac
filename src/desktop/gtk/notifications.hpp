// Desktop notifications through libnotify (org.freedesktop.Notifications).
#pragma once

#include <string>

namespace tramil::desktop::gtk {

// Shows a notification from `app_name` with `title` and `body`, both shown as plain text. Main
// thread. Errors are ignored.
void show_notification(const std::string& app_name, const std::string& title,
                       const std::string& body);

} // namespace tramil::desktop::gtk
