#include "desktop/gtk/notifications.hpp"

#include "base/log.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"

#include <glib.h>
#include <memory>

namespace tramil::desktop::gtk {
namespace {

constexpr const char* SERVER_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVER_PATH = "/org/freedesktop/Notifications";

// Servers read a small markup language in bodies, so a body is escaped to be shown as written.
std::string escaped(const std::string& text) {
    GText escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void()>> answered(static_cast<std::function<void()>*>(data));
    GError* raw_error = nullptr;
    GVariantHolder reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    GErrorHolder error(raw_error);
    guard_callback([&] {
        if (!reply) {
            log::log_line(std::string("aviso: el servidor de notificaciones no lo mostró: ") +
                          (error ? error->message : "sin respuesta"));
        }
        if (*answered) {
            (*answered)();
        }
    });
}

} // namespace

void show_notification(GDBusConnection* bus, const std::string& app_name, const std::string& title,
                       const std::string& body, std::function<void()> answered) {
    if (bus == nullptr) {
        if (answered) {
            answered();
        }
        return;
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    GVariant* arguments = g_variant_new(
        "(susss@as@a{sv}i)", app_name.c_str(), 0u, "", title.c_str(), escaped(body).c_str(),
        g_variant_new_strv(nullptr, 0), g_variant_builder_end(&hints), -1);
    // The server may be started by the bus on this first call (dunst is).
    g_dbus_connection_call(bus, SERVER_NAME, SERVER_PATH, SERVER_NAME, "Notify", arguments,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, NOTIFY_TIMEOUT_MS,
                           nullptr, on_answer, new std::function<void()>(std::move(answered)));
}

} // namespace tramil::desktop::gtk
