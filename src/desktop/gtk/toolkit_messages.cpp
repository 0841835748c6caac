/*
 * Filters one known message out of GDK's critical log output by its opening text and passes the
 * others on unchanged.
 */
#include "desktop/gtk/toolkit_messages.hpp"

#include <glib.h>

namespace tramil::desktop::gtk {
namespace {

void on_gdk_critical(const gchar* domain, GLogLevelFlags level, const gchar* message,
                     gpointer data) {
    if (message != nullptr && is_known_toolkit_fault(message)) {
        return;
    }
    g_log_default_handler(domain, level, message, data);
}

} // namespace

bool is_known_toolkit_fault(std::string_view message) {
    return message.starts_with("gdk_window_thaw_toplevel_updates: assertion "
                               "'window->update_and_descendants_freeze_count > 0' failed");
}

void quiet_known_toolkit_faults() {
    g_log_set_handler(
        "Gdk",
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        on_gdk_critical, nullptr);
}

} // namespace tramil::desktop::gtk
