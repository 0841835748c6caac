// Every function that GTK, GLib or WebKit calls back goes through `guard_callback`: an exception
// never unwinds into the toolkit. It ends the process through std::terminate, called from the
// catch block so that the installed fault hook still sees the exception and logs it.
#pragma once

#include <exception>
#include <utility>

namespace tramil::desktop::gtk {

template <class Body> decltype(auto) guard_callback(Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        std::terminate();
    }
}

} // namespace tramil::desktop::gtk
