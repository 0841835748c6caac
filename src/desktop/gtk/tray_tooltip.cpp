/*
 * Adds a ToolTip property to a tray item's D-Bus answers by filtering the messages of the
 * connection. A Get for ToolTip is answered in the filter itself, while a GetAll goes on to the
 * item's exporter and is remembered, so that its outgoing answer can be swapped for a copy with
 * the tooltip added. The text arrives through set_text on the main thread and is read on the bus's
 * worker thread, both by way of one mutex-guarded state.
 */
#include "desktop/gtk/tray_tooltip.hpp"

#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/user_data.hpp"

#include <mutex>
#include <set>
#include <utility>

namespace tramil::desktop::gtk {
namespace {

constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties";

// The first argument of both Get and GetAll names the interface asked about, so a call for another
// interface on the same path does not match. A true result also means that the message has a body,
// which the filter relies on when it checks the body's type.
bool is_item_properties_call(GDBusMessage* message, const std::string& path, const char* member) {
    const gchar* called_path = g_dbus_message_get_path(message);
    const gchar* interface = g_dbus_message_get_interface(message);
    const gchar* called = g_dbus_message_get_member(message);
    if (called_path == nullptr || interface == nullptr || called == nullptr ||
        path != called_path || g_strcmp0(interface, PROPERTIES_INTERFACE) != 0 ||
        g_strcmp0(called, member) != 0) {
        return false;
    }
    GVariant* body = g_dbus_message_get_body(message);
    if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE_TUPLE) ||
        g_variant_n_children(body) < 1) {
        return false;
    }
    GVariantHolder first(g_variant_get_child_value(body, 0));
    return g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING) &&
           g_strcmp0(g_variant_get_string(first.get(), nullptr), ITEM_INTERFACE) == 0;
}

} // namespace

// Read and written from the bus's worker thread (the filter) and the main thread.
struct TrayToolTip::Shared {
    std::mutex mutex;
    // Set before the filter is added and unchanged afterwards, so it is read without the mutex.
    std::string path;
    std::string title;
    std::string text;
    // GetAll calls of the item's properties not answered yet: (caller, serial).
    std::set<std::pair<std::string, guint32>> pending;

    // (sa(iiay)ss): no icon of its own, the title and the text.
    GVariant* value() {
        // Takes the mutex itself, which is not recursive: a caller that already holds it would
        // deadlock. The strings are copied into the variant before the lock ends.
        std::lock_guard lock(mutex);
        return g_variant_new("(sa(iiay)ss)", "", nullptr, title.c_str(), text.c_str());
    }
};

TrayToolTip::TrayToolTip(GDBusConnection* bus, std::string item_path, std::string title)
    : bus_(GObjectRef<GDBusConnection>::share(bus)), shared_(std::make_shared<Shared>()) {
    shared_->path = std::move(item_path);
    shared_->title = std::move(title);
    if (!bus_) {
        return;
    }
    using SharedData = UserData<std::shared_ptr<Shared>>;
    // The filter's data is its own shared_ptr, not the TrayToolTip, so a filter call still running
    // on the worker thread keeps the state alive.
    filter_ = BusIdHolder(bus_.get(),
                          g_dbus_connection_add_filter(
                              bus_.get(), filter, SharedData::make(shared_), SharedData::destroy),
                          g_dbus_connection_remove_filter);
}

void TrayToolTip::set_text(const std::string& text) {
    {
        // Held only for the comparison and the store, not while emitting. An unchanged text sends
        // no signal, nor does a first empty one.
        std::lock_guard lock(shared_->mutex);
        if (shared_->text == text) {
            return;
        }
        shared_->text = text;
    }
    if (bus_) {
        g_dbus_connection_emit_signal(bus_.get(), nullptr, shared_->path.c_str(), ITEM_INTERFACE,
                                      "NewToolTip", nullptr, nullptr);
    }
}

GDBusMessage* TrayToolTip::filter(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                                  gpointer data) {
    Shared& shared = *UserData<std::shared_ptr<Shared>>::of(data);
    GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (incoming && type == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        if (is_item_properties_call(message, shared.path, "Get") &&
            g_variant_is_of_type(g_dbus_message_get_body(message), G_VARIANT_TYPE("(ss)"))) {
            GVariant* body = g_dbus_message_get_body(message);
            const gchar* property = nullptr;
            g_variant_get_child(body, 1, "&s", &property);
            if (g_strcmp0(property, "ToolTip") == 0) {
                // Returning null consumes the message, so the filter has to drop the reference it
                // was given.
                auto call = GObjectRef<GDBusMessage>::adopt(message);
                auto reply =
                    GObjectRef<GDBusMessage>::adopt(g_dbus_message_new_method_reply(call.get()));
                g_dbus_message_set_body(reply.get(), g_variant_new("(v)", shared.value()));
                g_dbus_connection_send_message(bus, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                               nullptr, nullptr);
                return nullptr; // answered here; the indicator would not know the property
            }
        } else if (is_item_properties_call(message, shared.path, "GetAll")) {
            std::lock_guard lock(shared.mutex);
            const gchar* sender = g_dbus_message_get_sender(message);
            // Serials are unique only per sender, hence the pair: a call from ":1.42" with serial
            // 7 matches the return addressed to ":1.42" with reply serial 7.
            shared.pending.emplace(sender != nullptr ? sender : "",
                                   g_dbus_message_get_serial(message));
        }
        return message;
    }
    if (incoming || type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
        return message;
    }
    {
        std::lock_guard lock(shared.mutex);
        const gchar* destination = g_dbus_message_get_destination(message);
        auto found = shared.pending.find(
            {destination ? destination : "", g_dbus_message_get_reply_serial(message)});
        if (found == shared.pending.end()) {
            return message;
        }
        // Erased before the body is checked, so an answer passed on unchanged leaves no entry
        // behind.
        shared.pending.erase(found);
    }
    GVariant* body = g_dbus_message_get_body(message);
    if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})"))) {
        return message;
    }
    // Outgoing messages are locked: the changed answer is a copy.
    GDBusMessage* changed = g_dbus_message_copy(message, nullptr);
    if (changed == nullptr) {
        return message;
    }
    // The indicator's answer, with the tooltip among its properties.
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    GVariantHolder dictionary(g_variant_get_child_value(body, 0));
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary.get());
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        // Each step of the iterator gives a new reference to the value, released here; the key is
        // borrowed from the dictionary.
        GVariantHolder held(value);
        g_variant_builder_add(&properties, "{sv}", key, held.get());
    }
    g_variant_builder_add(&properties, "{sv}", "ToolTip", shared.value());
    GObjectRef<GDBusMessage>::adopt(message); // replaced by the copy
    // Only the body differs: the copy keeps the destination and reply serial by which the caller
    // recognises its answer.
    g_dbus_message_set_body(changed, g_variant_new("(a{sv})", &properties));
    return changed;
}

} // namespace tramil::desktop::gtk
