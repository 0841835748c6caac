#include "desktop/gtk/notifications.hpp"

#include "base/log.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"

#include <glib.h>
#include <memory>
#include <string_view>

namespace tramil::desktop::gtk {
namespace {

constexpr const char* SERVER_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVER_PATH = "/org/freedesktop/Notifications";

// A server that lists "body-markup" among its capabilities reads a small markup language in
// bodies, so a body is escaped for it to be shown as written; any other shows the body as it is.
std::string escaped(const std::string& text) {
    GText escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

// A notification on its way: its texts, the bus, and what runs once the server has answered.
struct Pending {
    GObjectRef<GDBusConnection> bus;
    std::string app_name;
    std::string title;
    std::string body;
    std::function<void()> answered;
};

void said_nothing(const GError* error) {
    log::log_line(std::string("aviso: el servidor de notificaciones no lo mostró: ") +
                  (error != nullptr ? error->message : "sin respuesta"));
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void()>> answered(static_cast<std::function<void()>*>(data));
    GError* raw_error = nullptr;
    GVariantHolder reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    GErrorHolder error(raw_error);
    guard_callback([&] {
        if (!reply) {
            said_nothing(error.get());
        }
        if (*answered) {
            (*answered)();
        }
    });
}

void notify(std::unique_ptr<Pending> pending, bool markup) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    std::string body = markup ? escaped(pending->body) : pending->body;
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    GVariant* arguments = g_variant_new(
        "(susss@as@a{sv}i)", pending->app_name.c_str(), 0u, "", pending->title.c_str(),
        body.c_str(), g_variant_new_strv(nullptr, 0), g_variant_builder_end(&hints), -1);
    g_dbus_connection_call(pending->bus.get(), SERVER_NAME, SERVER_PATH, SERVER_NAME, "Notify",
                           arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                           NOTIFY_TIMEOUT_MS, nullptr, on_answer,
                           new std::function<void()>(std::move(pending->answered)));
}

bool lists_body_markup(GVariant* reply) {
    GVariantHolder list(g_variant_get_child_value(reply, 0));
    gsize count = 0;
    const gchar** capabilities = g_variant_get_strv(list.get(), &count);
    bool found = false;
    for (gsize i = 0; i < count && !found; ++i) {
        found = std::string_view(capabilities[i]) == "body-markup";
    }
    g_free(static_cast<gpointer>(capabilities));
    return found;
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* raw_error = nullptr;
    GVariantHolder reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    GErrorHolder error(raw_error);
    guard_callback([&] {
        // A server that did not answer in time would keep the notification as long again.
        if (!reply && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
            said_nothing(error.get());
            if (pending->answered) {
                pending->answered();
            }
            return;
        }
        // One that cannot say (an error, a wrong answer) gets the body as it is.
        notify(std::move(pending), reply && lists_body_markup(reply.get()));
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
    auto* pending = new Pending{GObjectRef<GDBusConnection>::share(bus), app_name, title, body,
                                std::move(answered)};
    // Asked each time: the server may change while Tramil runs. The bus may start the server on
    // this first call (dunst is).
    g_dbus_connection_call(bus, SERVER_NAME, SERVER_PATH, SERVER_NAME, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, NOTIFY_TIMEOUT_MS,
                           nullptr, on_capabilities, pending);
}

} // namespace tramil::desktop::gtk
