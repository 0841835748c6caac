/*
 * Moves the callable to the heap, where a one-shot idle source runs it under the callback guard
 * and then frees it through its destroy notify.
 */
#include "desktop/gtk/post_to_main.hpp"

#include "desktop/gtk/callback_guard.hpp"

#include <glib.h>
#include <memory>

namespace tramil::desktop::gtk {
namespace {

gboolean run_posted(gpointer data) {
    guard_callback([data] { (*static_cast<std::function<void()>*>(data))(); });
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

} // namespace

void post_to_main(std::function<void()> fn) {
    auto* closure = new std::function<void()>(std::move(fn));
    // Default priority, so other idle work cannot hold it back.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, closure, free_posted);
}

} // namespace tramil::desktop::gtk
