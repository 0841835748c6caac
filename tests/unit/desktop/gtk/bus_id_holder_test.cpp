/*
 * Checks that a holder of a D-Bus registration id ends that registration when it is reset,
 * destroyed or assigned over, and that moving it hands the duty on. Signal subscriptions, message
 * filters and name watches are tried in turn on a private bus. To show that something no longer
 * arrives, the tests keep a second registration alive as a control: once the control has seen an
 * event, the counter of the ended one must be unchanged.
 */
#include "desktop/gtk/bus_id_holder.hpp"
#include "desktop/gtk/glib_holders.hpp"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tramil::desktop::gtk {
namespace {

constexpr const char* PATH = "/es/tramil/Prueba";
constexpr const char* INTERFACE = "es.tramil.Prueba";
constexpr const char* NAME = "es.tramil.Prueba";
// G_TIME_SPAN_SECOND is in microseconds, as is g_get_monotonic_time, so this is ten seconds.
constexpr gint64 PATIENCE_US = 10 * G_TIME_SPAN_SECOND;

// A private message bus of its own, and one connection to it.
class BusIdHolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daemon_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(daemon_);
        // A connection opened by address is not the process-wide one that g_bus_get shares. The
        // message bus flag makes it register with the daemon, which it needs in order to own names
        // and have its signals routed.
        bus_ = GObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(daemon_),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
        ASSERT_TRUE(bus_);
        control_ = BusIdHolder(bus_.get(), subscribe(&control_pings_),
                               g_dbus_connection_signal_unsubscribe);
    }
    // The order matters: the control unsubscribes through the connection, so it goes before the
    // connection is closed and released, and the daemon stops last. TearDown also runs when the
    // assertion in SetUp fails, hence the test for a null connection.
    void TearDown() override {
        control_.reset();
        if (bus_) {
            g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
        }
        bus_.reset();
        g_test_dbus_down(daemon_);
        g_object_unref(daemon_);
    }

    // Returns the bare id, which the caller must put in a holder. GLib keeps the raw pointer to
    // the counter, so the counter has to outlive the subscription.
    guint subscribe(int* pings) {
        return g_dbus_connection_signal_subscribe(
            bus_.get(), nullptr, INTERFACE, "Ping", PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               gpointer pings) { ++*static_cast<int*>(pings); },
            pings, nullptr);
    }

    // Runs the default main context until `done`, for a while at most.
    static bool run_until(const std::function<bool()>& done) {
        gint64 deadline = g_get_monotonic_time() + PATIENCE_US;
        while (!done() && g_get_monotonic_time() < deadline) {
            // FALSE keeps the iteration from blocking, so the deadline is still looked at when no
            // event comes; the short sleep avoids a busy loop.
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return done();
    }

    // Sends a Ping that comes back to this connection, and waits until the control subscription
    // has it: whatever else on the connection would see it has seen it by then.
    bool ping() {
        // Taken before sending, so that the wait is for this Ping and not an earlier one.
        int expected = control_pings_ + 1;
        g_dbus_connection_emit_signal(bus_.get(), nullptr, PATH, INTERFACE, "Ping", nullptr,
                                      nullptr);
        return run_until([&] { return control_pings_ == expected; });
    }

    // RequestName or ReleaseName of NAME, answered.
    bool call_bus(const char* method, GVariant* arguments) {
        // The call takes over the floating arguments, so callers need not free them. An error or a
        // timeout gives null and therefore false; what a successful reply contains is not looked
        // at.
        GVariantHolder answer(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
        return answer != nullptr;
    }

    GTestDBus* daemon_ = nullptr;
    GObjectRef<GDBusConnection> bus_;
    int control_pings_ = 0;
    // Declared after bus_ and so destroyed before it.
    BusIdHolder control_;
};

TEST_F(BusIdHolderTest, ASubscriptionEndsWithItsHolder) {
    // Declared before the holder, so the counter is still there when the holder ends the
    // subscription.
    int pings = 0;
    BusIdHolder holder(bus_.get(), subscribe(&pings), g_dbus_connection_signal_unsubscribe);
    ASSERT_TRUE(ping());
    EXPECT_EQ(pings, 1);

    holder.reset();
    EXPECT_FALSE(holder);
    ASSERT_TRUE(ping());
    EXPECT_EQ(pings, 1);
}

TEST_F(BusIdHolderTest, AFilterEndsWithItsHolder) {
    // Atomic because GDBus runs filters in its worker thread, while the test reads the count in
    // its own.
    std::atomic<int> seen{0};
    auto filter = [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
                     gpointer seen) -> GDBusMessage* {
        // The filter also sees outgoing messages, and the same Ping passes once each way; counting
        // incoming ones alone gives one per ping. g_strcmp0 copes with messages that have no
        // member, such as replies.
        if (incoming && g_strcmp0(g_dbus_message_get_member(message), "Ping") == 0) {
            ++*static_cast<std::atomic<int>*>(seen);
        }
        // Handing the message back lets it go on to the subscribers. Returning null would drop it,
        // and ping() would wait in vain for the control.
        return message;
    };
    {
        BusIdHolder holder(bus_.get(),
                           g_dbus_connection_add_filter(bus_.get(), filter, &seen, nullptr),
                           g_dbus_connection_remove_filter);
        ASSERT_TRUE(ping());
        EXPECT_EQ(seen.load(), 1);
    }
    // The holder went out of scope at the brace, so here its destructor, not reset, removed the
    // filter.
    ASSERT_TRUE(ping());
    EXPECT_EQ(seen.load(), 1);
}

TEST_F(BusIdHolderTest, ANameWatchEndsWithItsHolderAndMovesWithIt) {
    struct Sightings {
        int appeared = 0;
        int vanished = 0;
    };
    auto watch = [this](Sightings* sightings) {
        // g_bus_unwatch_name takes an id alone, without a connection, so the holder gets its own
        // unwatch_name instead of the GLib function.
        return BusIdHolder(bus_.get(),
                           g_bus_watch_name_on_connection(
                               bus_.get(), NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                               [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                                   ++static_cast<Sightings*>(data)->appeared;
                               },
                               [](GDBusConnection*, const gchar*, gpointer data) {
                                   ++static_cast<Sightings*>(data)->vanished;
                               },
                               sightings, nullptr),
                           BusIdHolder::unwatch_name);
    };
    // Both counters come before the watches that write to them, and so outlive them.
    Sightings watched, control;
    BusIdHolder first = watch(&watched);
    BusIdHolder control_watch = watch(&control);
    ASSERT_TRUE(run_until([&] { return control.vanished == 1; })); // no owner to begin with
    ASSERT_TRUE(call_bus("RequestName", g_variant_new("(su)", NAME, 0u)));
    ASSERT_TRUE(run_until([&] { return control.appeared == 1; }));
    EXPECT_EQ(watched.appeared, 1);

    BusIdHolder moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(moved);
    // Assigning an empty holder must end the watch that moved had taken over.
    moved = BusIdHolder();
    ASSERT_TRUE(call_bus("ReleaseName", g_variant_new("(s)", NAME)));
    // The control has now vanished twice, once at the start and once on release. The ended watch
    // stays at its first one.
    ASSERT_TRUE(run_until([&] { return control.vanished == 2; }));
    EXPECT_EQ(watched.vanished, 1);
}

} // namespace
} // namespace tramil::desktop::gtk
