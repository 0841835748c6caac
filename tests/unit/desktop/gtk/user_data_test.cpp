#include "desktop/gtk/user_data.hpp"

#include <gtest/gtest.h>
#include <string>

namespace tramil::desktop::gtk {
namespace {

// Counts its own ends.
struct Tracked {
    Tracked(int& ends, std::string text) : ends(&ends), text(std::move(text)) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { ++*ends; }

    int* ends;
    std::string text;
};

using Data = UserData<Tracked>;

// What the last callback below found in its data.
std::string heard;

TEST(UserData, AnObjectsDataGoesWithTheObjectOnce) {
    int ends = 0;
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_set_data_full(object, "tracked", Data::make(ends, "dato"), Data::destroy);
    EXPECT_EQ(Data::of(g_object_get_data(object, "tracked")).text, "dato");
    EXPECT_EQ(ends, 0);
    g_object_unref(object);
    EXPECT_EQ(ends, 1);
}

TEST(UserData, ASignalHandlersDataGoesWhenItIsDisconnected) {
    int ends = 0;
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    gulong handler = g_signal_connect_data(
        object, "notify",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) { heard = Data::of(data).text; }),
        Data::make(ends, "señal"), Data::destroy_closure, GConnectFlags{});
    GParamSpec* property = g_param_spec_int("n", nullptr, nullptr, 0, 1, 0, G_PARAM_READWRITE);
    g_signal_emit_by_name(object, "notify", property);
    g_param_spec_unref(g_param_spec_ref_sink(property));
    EXPECT_EQ(heard, "señal");
    EXPECT_EQ(ends, 0);
    g_signal_handler_disconnect(object, handler);
    EXPECT_EQ(ends, 1);
    g_object_unref(object);
    EXPECT_EQ(ends, 1);
}

TEST(UserData, AnIdleSourcesDataGoesOnceTheSourceHasRun) {
    int ends = 0;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            heard = Data::of(data).text;
            return G_SOURCE_REMOVE;
        },
        Data::make(ends, "fuente"), Data::destroy);
    EXPECT_EQ(ends, 0);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(heard, "fuente");
    EXPECT_EQ(ends, 1);
}

TEST(UserData, ACallbackThatRunsOnceTakesItsDataBack) {
    int ends = 0;
    gpointer data = Data::make(ends, "una vez");
    {
        std::unique_ptr<Tracked> taken = Data::adopt(data);
        EXPECT_EQ(taken.get(), &Data::of(data));
        EXPECT_EQ(taken->text, "una vez");
        EXPECT_EQ(ends, 0);
    }
    EXPECT_EQ(ends, 1);
}

} // namespace
} // namespace tramil::desktop::gtk
