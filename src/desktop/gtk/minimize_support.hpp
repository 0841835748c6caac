// Desktops that ignore a request to minimize a window: there, without a tray, closing Tramil's
// window leaves it on the screen, and the log says so.
#pragma once

#include <string>
#include <vector>

namespace tramil::desktop::gtk {

// From the environment's "NAME=value" entries, on a Wayland display: sway (SWAYSOCK, or sway in
// XDG_CURRENT_DESKTOP) has no minimized state.
bool minimize_ignored(const std::vector<std::string>& variables, bool wayland);

// What a request to minimize does on this desktop.
enum class Minimizing {
    Works,
    IgnoredByDesktop, // sway
    NoWindowManager,  // bare X: nothing minimizes (full screen and maximized: window_fill)
};

// The log line for a desktop without a tray.
std::string no_tray_line(Minimizing minimizing);

} // namespace tramil::desktop::gtk
