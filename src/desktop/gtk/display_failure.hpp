// The sentence the application ends with when it cannot open a display, naming the variables a
// person has to set or check.
#pragma once

#include "base/environment.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tramil::desktop::gtk {

// What the environment said about displays when opening one failed: the X11 and Wayland
// displays, and the backends the toolkit tries.
struct DisplayEnvironment {
    std::optional<std::string_view> display = {};         // DISPLAY
    std::optional<std::string_view> wayland_display = {}; // WAYLAND_DISPLAY
    std::optional<std::string_view> gdk_backend = {};     // GDK_BACKEND
};

// Those variables as `environment` holds them (views into it).
DisplayEnvironment display_environment(const Environment& environment);

// "no se puede abrir la pantalla: …"; empty variables count as unset.
std::string display_failure(const DisplayEnvironment& environment);

} // namespace tramil::desktop::gtk
