// Ownership of an id that a D-Bus connection handed out and takes back with a function of its
// own: a signal subscription (g_dbus_connection_signal_unsubscribe), a message filter
// (g_dbus_connection_remove_filter) or a name watch (g_bus_unwatch_name, through
// `unwatch_name`). The connection is kept as long as the id.
#pragma once

#include "desktop/gtk/gobject_ref.hpp"

#include <gio/gio.h>
#include <utility>

namespace tramil::desktop::gtk {

class BusIdHolder {
  public:
    using GiveBack = void (*)(GDBusConnection* bus, guint id);

    // g_bus_unwatch_name in the shape of the connection's own functions.
    static void unwatch_name(GDBusConnection*, guint id) { g_bus_unwatch_name(id); }

    BusIdHolder() = default;
    // An id of 0 holds nothing.
    BusIdHolder(GDBusConnection* bus, guint id, GiveBack give_back)
        : bus_(GObjectRef<GDBusConnection>::share(id != 0 ? bus : nullptr)), id_(id),
          give_back_(give_back) {}

    BusIdHolder(const BusIdHolder&) = delete;
    BusIdHolder& operator=(const BusIdHolder&) = delete;
    BusIdHolder(BusIdHolder&& other) noexcept
        : bus_(std::move(other.bus_)), id_(std::exchange(other.id_, 0)),
          give_back_(other.give_back_) {}
    BusIdHolder& operator=(BusIdHolder&& other) noexcept {
        if (this != &other) {
            reset();
            bus_ = std::move(other.bus_);
            id_ = std::exchange(other.id_, 0);
            give_back_ = other.give_back_;
        }
        return *this;
    }
    ~BusIdHolder() { reset(); }

    explicit operator bool() const { return id_ != 0; }

    void reset() {
        if (guint id = std::exchange(id_, 0); id != 0) {
            give_back_(bus_.get(), id);
        }
        bus_.reset();
    }

  private:
    GObjectRef<GDBusConnection> bus_;
    guint id_ = 0;
    GiveBack give_back_ = nullptr;
};

} // namespace tramil::desktop::gtk
