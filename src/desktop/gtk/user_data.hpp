// C++ values handed to GLib as the user data of a call. make() puts one on the heap; the call
// gets it with destroy (or destroy_closure, for a signal handler) as the notify that deletes
// it, or a callback that runs exactly once takes it back with adopt().
#pragma once

#include <glib-object.h>
#include <memory>
#include <utility>

namespace tramil::desktop::gtk {

template <class T> struct UserData {
    // A T made from `args` on the heap, owned by whoever the pointer is handed to.
    template <class... Args> static gpointer make(Args&&... args) {
        return std::make_unique<T>(std::forward<Args>(args)...).release();
    }

    // The value behind user data that make() gave.
    static T& of(gpointer data) { return *static_cast<T*>(data); }

    // Takes back user data that make() gave; it goes with the holder.
    static std::unique_ptr<T> adopt(gpointer data) {
        return std::unique_ptr<T>(static_cast<T*>(data));
    }

    // The GDestroyNotify and the GClosureNotify of user data that make() gave.
    static void destroy(gpointer data) { std::unique_ptr<T> gone(static_cast<T*>(data)); }
    static void destroy_closure(gpointer data, GClosure*) { destroy(data); }
};

} // namespace tramil::desktop::gtk
