#include "desktop/gtk/notifications.hpp"

#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"

#include <glib.h>
#include <libnotify/notify.h>

namespace tramil::desktop::gtk {
namespace {

// Servers read a small markup language in bodies, so a body is escaped to be shown as written.
std::string escaped(const std::string& text) {
    GText escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

} // namespace

void show_notification(const std::string& app_name, const std::string& title,
                       const std::string& body) {
    static const bool initialized = notify_init(app_name.c_str());
    if (!initialized) {
        return;
    }
    auto notification = GObjectRef<NotifyNotification>::adopt(
        notify_notification_new(title.c_str(), escaped(body).c_str(), nullptr));
    notify_notification_show(notification.get(), nullptr);
}

} // namespace tramil::desktop::gtk
