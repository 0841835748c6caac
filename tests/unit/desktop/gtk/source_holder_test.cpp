#include "desktop/gtk/source_holder.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop::gtk {
namespace {

// Runs what the default main context has ready, without waiting.
void run_ready() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

gboolean count_and_continue(gpointer runs) {
    ++*static_cast<int*>(runs);
    return G_SOURCE_CONTINUE;
}

gboolean count_and_remove(gpointer runs) {
    ++*static_cast<int*>(runs);
    return G_SOURCE_REMOVE;
}

bool attached(guint id) {
    return g_main_context_find_source_by_id(nullptr, id) != nullptr;
}

// Counts what GLib reports as programming errors (removing a source that is not there).
class SourceHolderTest : public ::testing::Test {
  protected:
    SourceHolderTest() {
        handler_ = g_log_set_handler(
            "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer complaints) {
                ++*static_cast<int*>(complaints);
            },
            &complaints_);
        run_ready();
    }
    ~SourceHolderTest() override {
        run_ready();
        g_log_remove_handler("GLib", handler_);
    }

    int complaints_ = 0;
    guint handler_ = 0;
};

TEST_F(SourceHolderTest, TheSourceGoesWithTheHolderOrItsReset) {
    int runs = 0;
    guint kept = g_idle_add(count_and_continue, &runs);
    guint dropped = g_idle_add(count_and_continue, &runs);
    {
        SourceHolder holder(dropped);
        EXPECT_TRUE(holder);
        EXPECT_TRUE(attached(dropped));
    }
    EXPECT_FALSE(attached(dropped));

    SourceHolder holder(kept);
    holder.reset();
    EXPECT_FALSE(holder);
    EXPECT_FALSE(attached(kept));
    run_ready();
    EXPECT_EQ(runs, 0);
    holder.reset(); // nothing left to remove
    EXPECT_EQ(complaints_, 0);
}

TEST_F(SourceHolderTest, ASourceThatRemovedItselfIsNotRemovedAgain) {
    int runs = 0;
    SourceHolder holder(g_idle_add(count_and_remove, &runs));
    run_ready();
    ASSERT_EQ(runs, 1);
    EXPECT_FALSE(holder);

    int other_runs = 0;
    guint other = g_timeout_add_seconds(3600, count_and_continue, &other_runs);
    holder.reset();
    EXPECT_TRUE(attached(other));
    EXPECT_EQ(complaints_, 0);
    g_source_remove(other);
}

TEST_F(SourceHolderTest, AResetFromItsOwnCallbackEndsTheSource) {
    struct Ticks {
        int runs = 0;
        SourceHolder holder;
    } ticks;
    ticks.holder = SourceHolder(g_idle_add(
        [](gpointer data) -> gboolean {
            auto* self = static_cast<Ticks*>(data);
            ++self->runs;
            self->holder.reset();
            return G_SOURCE_CONTINUE;
        },
        &ticks));
    for (int i = 0; i < 3; ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(ticks.runs, 1);
    EXPECT_FALSE(ticks.holder);
    EXPECT_EQ(complaints_, 0);
}

TEST_F(SourceHolderTest, MovingHandsTheSourceOverAndDropsTheOneReplaced) {
    int runs = 0;
    guint first = g_idle_add(count_and_continue, &runs);
    guint second = g_idle_add(count_and_continue, &runs);
    SourceHolder a(first);
    SourceHolder b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_TRUE(attached(first));

    SourceHolder c(second);
    c = std::move(b);
    EXPECT_FALSE(attached(second));
    EXPECT_TRUE(attached(first));
    EXPECT_TRUE(c);
    c.reset();
    EXPECT_FALSE(attached(first));
    EXPECT_EQ(complaints_, 0);
}

} // namespace
} // namespace tramil::desktop::gtk
