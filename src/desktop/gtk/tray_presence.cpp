/*
 * Works out which kind of tray can show an icon and reports when its presence changes. Two sources
 * feed it: the StatusNotifier watcher on the session bus, asked asynchronously and followed
 * through signals, and the owner of the XEmbed tray selection on an X11 display. Each updates its
 * own field, host() combines them, and report() decides whether the callback runs. Serial numbers
 * on the questions keep a late answer from overwriting newer knowledge.
 */
#include "desktop/gtk/tray_presence.hpp"

#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/user_data.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <string_view>

namespace tramil::desktop::gtk {
namespace {

constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher";
constexpr const char* HOST_PROPERTY = "IsStatusNotifierHostRegistered";
constexpr gint WATCHER_TIMEOUT_MS = 1000;

// The call has already checked that the reply is a "(v)". The variant inside could still hold
// another type, which counts as no host. g_variant_get hands over a reference, which the holder
// releases.
bool registered_in(GVariant* reply) {
    GVariant* raw_value = nullptr;
    g_variant_get(reply, "(v)", &raw_value);
    GVariantHolder value(raw_value);
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value.get()) != FALSE;
}

// Returns a floating reference, which g_dbus_connection_call takes over.
GVariant* host_property_request() {
    return g_variant_new("(ss)", WATCHER_INTERFACE, HOST_PROPERTY);
}

} // namespace

// What an answer of the watcher that comes back after the presence has gone still finds.
struct TrayPresence::Watcher {
    // Set to null by the destructor; an answer arriving later sees that and does nothing.
    TrayPresence* owner = nullptr;
    // For example, question 1 is pending when the watcher's name vanishes: the serial becomes 2,
    // and answer 1, arriving late, no longer matches.
    unsigned question_serial = 0; // answers to older questions are dropped
};

std::string tray_host_name(TrayHost host) {
    switch (host) {
    case TrayHost::StatusNotifier:
        return "StatusNotifierItem";
    case TrayHost::XEmbed:
        return "XEmbed";
    case TrayHost::Absent:
        break;
    }
    return "ninguna";
}

// Without a bus there is no answer to wait for, so on_change can run before this constructor
// returns.
TrayPresence::TrayPresence(GDBusConnection* bus, GdkDisplay* display, OnChange on_change)
    : bus_(GObjectRef<GDBusConnection>::share(bus)), display_(display),
      on_change_(std::move(on_change)), watcher_(std::make_shared<Watcher>()) {
    watcher_->owner = this;
    if (bus_) {
        // Asked without waiting: a watcher that hangs must not hold up the start. The first
        // report waits for its answer, which comes within WATCHER_TIMEOUT_MS at the latest.
        awaiting_watcher_ = true;
        ask_watcher();
        // Interface and member are left open, so one subscription brings both the watcher's own
        // signals and the PropertiesChanged of the standard properties interface.
        signal_watch_ =
            BusIdHolder(bus_.get(),
                        g_dbus_connection_signal_subscribe(
                            bus_.get(), WATCHER_NAME, nullptr, nullptr, WATCHER_PATH, nullptr,
                            G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal, this, nullptr),
                        g_dbus_connection_signal_unsubscribe);
        // Covers a watcher that starts, stops or restarts later: its appearance leads to a new
        // question, its disappearance to no host.
        name_watch_ = BusIdHolder(
            bus_.get(),
            g_bus_watch_name_on_connection(bus_.get(), WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           on_name_appeared, on_name_vanished, this, nullptr),
            BusIdHolder::unwatch_name);
    }
    x11_ = display_ != nullptr && GDK_IS_X11_DISPLAY(display_);
    if (x11_) {
        Display* xdisplay = GDK_DISPLAY_XDISPLAY(display_);
        GdkScreen* screen = gdk_display_get_default_screen(display_);
        std::string selection =
            "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
        // One selection per screen: screen 0 gives "_NET_SYSTEM_TRAY_S0". False creates the atom
        // when it does not exist yet, so a tray started later can still be recognised.
        tray_selection_ = XInternAtom(xdisplay, selection.c_str(), False);
        manager_atom_ = XInternAtom(xdisplay, "MANAGER", False);
        // A new tray announces itself with a MANAGER message to the root window's structure
        // listeners.
        GdkWindow* root = gdk_screen_get_root_window(screen);
        // The existing mask is kept and extended, since setting events replaces what GDK had
        // selected on the root window.
        gdk_window_set_events(
            root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
        // A null window means events of all windows, including the tray's, which belongs to
        // another process. Installed before the first check, so a tray that appears in between is
        // not missed.
        gdk_window_add_filter(nullptr, on_x_event, this);
        check_x_tray();
    }
    report();
}

TrayPresence::~TrayPresence() {
    watcher_->owner = nullptr;
    if (x11_) {
        gdk_window_remove_filter(nullptr, on_x_event, this);
    }
    // Both watches carry a raw pointer to this object, so they end with it.
    name_watch_.reset();
    signal_watch_.reset();
}

// A StatusNotifier host wins when both kinds are there.
TrayHost TrayPresence::host() const {
    if (host_registered_) {
        return TrayHost::StatusNotifier;
    }
    if (tray_owner_ != 0) {
        return TrayHost::XEmbed;
    }
    return TrayHost::Absent;
}

void TrayPresence::on_name_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    guard_callback([self] { static_cast<TrayPresence*>(self)->ask_watcher(); });
}

void TrayPresence::on_name_vanished(GDBusConnection*, const gchar*, gpointer self) {
    guard_callback([self] {
        auto* presence = static_cast<TrayPresence*>(self);
        // Makes any pending question stale, so its answer cannot bring the host back.
        ++presence->watcher_->question_serial;
        presence->set_host_registered(false);
    });
}

void TrayPresence::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* signal, GVariant*, gpointer self) {
    guard_callback([self, signal] {
        std::string_view name = signal != nullptr ? signal : "";
        auto* presence = static_cast<TrayPresence*>(self);
        if (name == "StatusNotifierHostRegistered") {
            // The signal is newer than any question still pending, whose answer might say false.
            ++presence->watcher_->question_serial;
            presence->set_host_registered(true);
        } else if (name == "StatusNotifierHostUnregistered" || name == "PropertiesChanged") {
            // Another host may still be registered: the watcher says.
            presence->ask_watcher();
        }
    });
}

// Each call supersedes the questions before it. The question shares ownership of the Watcher, not
// of the presence, so the presence may be destroyed while the call is under way.
void TrayPresence::ask_watcher() {
    struct Question {
        std::shared_ptr<Watcher> watcher;
        unsigned serial;
    };
    gpointer question = UserData<Question>::make(Question{watcher_, ++watcher_->question_serial});
    g_dbus_connection_call(
        bus_.get(), WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
        host_property_request(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        WATCHER_TIMEOUT_MS, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Adopted first, so the question is freed whether the call succeeded, failed or came
            // too late.
            std::unique_ptr<Question> asked = UserData<Question>::adopt(data);
            GVariantHolder reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
            bool registered = reply && registered_in(reply.get());
            guard_callback([&] {
                TrayPresence* owner = asked->watcher->owner;
                if (owner != nullptr && asked->serial == asked->watcher->question_serial) {
                    owner->set_host_registered(registered);
                }
            });
        },
        question);
}

void TrayPresence::set_host_registered(bool registered) {
    host_registered_ = registered;
    // Whatever settles the question ends the initial wait: an answer, a timeout, a host's signal
    // or the name vanishing.
    awaiting_watcher_ = false;
    report();
}

// Looks the owner up afresh. The window belongs to another process and may vanish between the two
// requests, so the X error this causes is trapped instead of ending the process.
void TrayPresence::check_x_tray() {
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display_);
    gdk_x11_display_error_trap_push(display_);
    Window owner = XGetSelectionOwner(xdisplay, tray_selection_);
    if (owner != None) {
        // Its end is seen as a DestroyNotify.
        XSelectInput(xdisplay, owner, StructureNotifyMask);
    }
    // Makes the server deal with the requests now, so that their errors arrive while the trap is
    // still in place.
    XSync(xdisplay, False);
    if (gdk_x11_display_error_trap_pop(display_) != 0) {
        owner = None; // it went away in between
    }
    tray_owner_ = owner;
}

GdkFilterReturn TrayPresence::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    guard_callback([&] {
        auto* presence = static_cast<TrayPresence*>(self);
        const auto* event = static_cast<const XEvent*>(xevent);
        // In a MANAGER message the second data item is the selection that was acquired; comparing
        // it leaves out managers of other selections and trays of other screens.
        bool announced =
            event->type == ClientMessage &&
            event->xclient.message_type == presence->manager_atom_ &&
            static_cast<unsigned long>(event->xclient.data.l[1]) == presence->tray_selection_;
        bool ended = event->type == DestroyNotify && presence->tray_owner_ != 0 &&
                     event->xdestroywindow.window == presence->tray_owner_;
        if (announced || ended) {
            // Asked again even when the tray has ended, because another may already own the
            // selection.
            presence->check_x_tray();
            presence->report();
        }
    });
    // The filter only observes: GDK goes on to handle the event.
    return GDK_FILTER_CONTINUE;
}

// The first report goes out even when there is no tray; later ones need a change in present(). A
// change of host() that leaves present() as it was is not reported.
void TrayPresence::report() {
    if (awaiting_watcher_) {
        return;
    }
    bool now = present();
    if (reported_ && now == last_present_) {
        return;
    }
    // Recorded before the callback runs, so a report made from within it compares with the current
    // state.
    reported_ = true;
    last_present_ = now;
    if (on_change_) {
        on_change_(host());
    }
}

} // namespace tramil::desktop::gtk
