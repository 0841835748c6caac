// Whether anything on this desktop shows tray icons: a StatusNotifierItem host (the watcher on
// the session bus says one is registered) or an XEmbed system tray (the _NET_SYSTEM_TRAY_S<n>
// selection of the screen has an owner). Both are followed as they come and go; the callback
// hears of every change of the answer, and once at the start. The session bus is only ever asked
// without waiting.
#pragma once

#include "desktop/gtk/bus_id_holder.hpp"
#include "desktop/gtk/gobject_ref.hpp"

#include <functional>
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <memory>
#include <string>

namespace tramil::desktop::gtk {

enum class TrayHost { Absent, StatusNotifier, XEmbed };

class TrayPresence {
  public:
    using OnChange = std::function<void(TrayHost host)>;

    // `bus` may be null (no session bus): then only the XEmbed tray counts, and the first answer
    // is reported before the constructor returns. With a bus, it is reported once the watcher
    // has answered, or its time to answer has run out; until then only the XEmbed tray counts.
    TrayPresence(GDBusConnection* bus, GdkDisplay* display, OnChange on_change);
    ~TrayPresence();
    TrayPresence(const TrayPresence&) = delete;
    TrayPresence& operator=(const TrayPresence&) = delete;

    bool present() const { return host() != TrayHost::Absent; }
    TrayHost host() const;

  private:
    struct Watcher;
    static void on_name_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void on_name_vanished(GDBusConnection*, const gchar*, gpointer self);
    static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* signal, GVariant* parameters, gpointer self);
    static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer self);
    void ask_watcher();
    void set_host_registered(bool registered);
    void check_x_tray();
    void report();

    GObjectRef<GDBusConnection> bus_;
    GdkDisplay* display_ = nullptr;
    OnChange on_change_;
    std::shared_ptr<Watcher> watcher_;
    BusIdHolder name_watch_;
    BusIdHolder signal_watch_;
    bool host_registered_ = false;
    bool awaiting_watcher_ = false; // the first answer of the watcher has not come yet
    bool x11_ = false;
    unsigned long tray_selection_ = 0; // the selection's atom
    unsigned long manager_atom_ = 0;
    unsigned long tray_owner_ = 0; // the owner's window, 0 for none
    bool reported_ = false;
    bool last_present_ = false;
};

// "StatusNotifierItem", "XEmbed" or "ninguna", for log lines.
std::string tray_host_name(TrayHost host);

} // namespace tramil::desktop::gtk
