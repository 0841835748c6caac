/*
 * Derives an application type from GtkApplication at run time, so that registering on the session
 * bus also exports a small object answering one method, and holds the client call that asks for
 * it. Both sides build the interface name from the application id and use the object path that
 * GApplication gives, so they meet without further agreement. The identity text and the
 * registration id are kept as object data on the instance, because the derived type adds no
 * fields. A query needs an application that is already registered; otherwise there is no
 * connection or path to use.
 */
#include "desktop/gtk/build_on_bus.hpp"

#include "desktop/gtk/glib_holders.hpp"

#include <memory>

namespace tramil::desktop::gtk {
namespace {

constexpr int ANSWER_TIMEOUT_MS = 1000;
constexpr const char* METHOD = "Identity";
constexpr const char* IDENTITY_KEY = "tramil-build-identity";
constexpr const char* REGISTRATION_KEY = "tramil-build-registration";

// An id of org.example.App gives org.example.App.Build. The application must have an id, since a
// std::string cannot be built from null.
std::string interface_name(GApplication* application) {
    return std::string(g_application_get_application_id(application)) + ".Build";
}

// The text belongs to the application object; null when none was attached.
const char* identity_of(GApplication* application) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(application), IDENTITY_KEY));
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer application) {
    if (g_strcmp0(method, METHOD) != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
        return;
    }
    const char* identity = identity_of(G_APPLICATION(application));
    // Null is not a valid "s" value, so a missing identity goes out as empty text and the caller
    // still gets a well-formed reply. Returning a value or an error also gives up the invocation,
    // so each path does it once.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(s)", identity != nullptr ? identity : ""));
}

// The first name passed is fixed into the data, so a process must keep to one application id. The
// result is borrowed from the node and must not be freed; it is null when the XML could not be
// parsed.
GDBusInterfaceInfo* build_interface(const std::string& name) {
    // Made once per process; the introspection data lives as long as it does.
    static GDBusNodeInfo* node = [&name] {
        std::string xml = "<node><interface name='" + name + "'><method name='" + METHOD +
                          "'><arg type='s' name='identity' direction='out'/></method>"
                          "</interface></node>";
        return g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    }();
    return node != nullptr && node->interfaces != nullptr ? node->interfaces[0] : nullptr;
}

GtkApplicationClass* parent_class = nullptr;

// The parent registers first, and its refusal ends the matter with nothing exported. A failed
// export does not fail the registration: the id stays 0 and the application runs without
// answering.
gboolean dbus_register(GApplication* application, GDBusConnection* connection,
                       const gchar* object_path, GError** error) {
    if (!G_APPLICATION_CLASS(parent_class)
             ->dbus_register(application, connection, object_path, error)) {
        return FALSE;
    }
    GDBusInterfaceInfo* info = build_interface(interface_name(application));
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
    // The application is passed as plain user data, with no reference taken, so the object has to
    // be unregistered before the application goes.
    guint id = info != nullptr
                   ? g_dbus_connection_register_object(connection, object_path, info, &vtable,
                                                       application, nullptr, nullptr)
                   : 0;
    g_object_set_data(G_OBJECT(application), REGISTRATION_KEY, GUINT_TO_POINTER(id));
    return TRUE;
}

// Undoes the registration in reverse order. A key that was never set reads back as 0, as does a
// failed export, so both skip the removal; clearing the key keeps a repeated call from giving the
// same id back twice.
void dbus_unregister(GApplication* application, GDBusConnection* connection,
                     const gchar* object_path) {
    guint id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(application), REGISTRATION_KEY));
    if (id != 0) {
        g_dbus_connection_unregister_object(connection, id);
        g_object_set_data(G_OBJECT(application), REGISTRATION_KEY, nullptr);
    }
    G_APPLICATION_CLASS(parent_class)->dbus_unregister(application, connection, object_path);
}

void class_init(gpointer klass, gpointer) {
    parent_class = GTK_APPLICATION_CLASS(g_type_class_peek_parent(klass));
    G_APPLICATION_CLASS(klass)->dbus_register = dbus_register;
    G_APPLICATION_CLASS(klass)->dbus_unregister = dbus_unregister;
}

GType application_type() {
    static GType type = [] {
        // The derived type has no members of its own, so it takes the parent's class and instance
        // sizes as the running library reports them. The static keeps the type from being
        // registered twice under one name.
        GTypeQuery parent;
        g_type_query(GTK_TYPE_APPLICATION, &parent);
        return g_type_register_static_simple(GTK_TYPE_APPLICATION, "TramilApplication",
                                             parent.class_size, class_init, parent.instance_size,
                                             nullptr, static_cast<GTypeFlags>(0));
    }();
    return type;
}

} // namespace

// The caller owns the returned reference. The identity is copied and freed with the object, and it
// is attached here so that it is in place before registration can bring a call.
GtkApplication* new_application_with_identity(const std::string& application_id,
                                              const std::string& identity) {
    auto* application =
        GTK_APPLICATION(g_object_new(application_type(), "application-id", application_id.c_str(),
                                     "flags", G_APPLICATION_DEFAULT_FLAGS, nullptr));
    g_object_set_data_full(G_OBJECT(application), IDENTITY_KEY, g_strdup(identity.c_str()), g_free);
    return application;
}

// Blocks the calling thread. It suits an instance that found the name taken: an owner asking
// itself from its main thread would wait out the whole timeout, as its own handler needs that
// thread's loop.
std::optional<std::string> running_identity(GApplication* application) {
    GDBusConnection* connection = g_application_get_dbus_connection(application);
    const char* path = g_application_get_dbus_object_path(application);
    if (connection == nullptr || path == nullptr) {
        return std::nullopt;
    }
    std::string name = interface_name(application);
    GError* raw_error = nullptr;
    // Without auto-start the bus launches nothing to get an answer. Naming the reply type turns a
    // reply of another shape into an error, so the unpacking below can rely on "(s)".
    GVariantHolder answer(g_dbus_connection_call_sync(
        connection, g_application_get_application_id(application), path, name.c_str(), METHOD,
        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, ANSWER_TIMEOUT_MS, nullptr,
        &raw_error));
    GErrorHolder error(raw_error);
    if (!answer) {
        return std::nullopt;
    }
    const char* identity = nullptr;
    // "&s" lends a pointer into the answer, hence the copy into a string before the holder
    // releases it.
    g_variant_get(answer.get(), "(&s)", &identity);
    return std::string(identity);
}

} // namespace tramil::desktop::gtk
