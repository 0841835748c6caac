#include "desktop/gtk/notifications.hpp"

#include <glib.h>
#include <libnotify/notify.h>

namespace tramil::desktop::gtk {
namespace {

// Servers read a small markup language in bodies, so a body is escaped to be shown as written.
std::string escaped(const std::string& text) {
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string result = escaped;
    g_free(escaped);
    return result;
}

} // namespace

void show_notification(const std::string& app_name, const std::string& title,
                       const std::string& body) {
    static const bool initialized = notify_init(app_name.c_str());
    if (!initialized) {
        return;
    }
    NotifyNotification* notification =
        notify_notification_new(title.c_str(), escaped(body).c_str(), nullptr);
    notify_notification_show(notification, nullptr);
    g_object_unref(notification);
}

} // namespace tramil::desktop::gtk
