// The StatusNotifierItem's ToolTip property, which the indicator library does not export: added
// to the item's answers on the session bus, for hosts that show a tooltip (a title and a text).
#pragma once

#include "desktop/gtk/bus_id_holder.hpp"
#include "desktop/gtk/gobject_ref.hpp"

#include <gio/gio.h>
#include <memory>
#include <string>

namespace tramil::desktop::gtk {

class TrayToolTip {
  public:
    // `item_path`: the item's object path on `bus` (null: nothing is added).
    TrayToolTip(GDBusConnection* bus, std::string item_path, std::string title);
    TrayToolTip(const TrayToolTip&) = delete;
    TrayToolTip& operator=(const TrayToolTip&) = delete;

    // Main thread; hosts hear of the change by the item's NewToolTip signal.
    void set_text(const std::string& text);

  private:
    struct Shared;
    static GDBusMessage* filter(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                                gpointer shared);

    GObjectRef<GDBusConnection> bus_;
    std::shared_ptr<Shared> shared_;
    BusIdHolder filter_;
};

} // namespace tramil::desktop::gtk
