// Full screen and maximized for a toplevel window. A window manager (or a Wayland compositor)
// carries them out when asked; on an X11 display where none lists them (bare X: nobody answers a
// _NET_WM_STATE request) the window is moved and sized by hand (FillByHand) and put back where it
// was on the next request.
#pragma once

#include "desktop/gtk/fill_by_hand.hpp"

#include <functional>
#include <gtk/gtk.h>

namespace tramil::desktop::gtk {

// The monitor the window is on, or the one a new window opens on; nullptr without any.
GdkMonitor* monitor_of(GtkWindow* window);

// Turns full screen, or maximized, the other way.
void toggle_fullscreen(GtkWindow* window);
void toggle_maximized(GtkWindow* window);

// Maximizes a window that is not shown yet, whose own place is `normal`.
void maximize_before_showing(GtkWindow* window, Rect normal);

// The states kept by hand, or nullptr while the window manager keeps them (or none was asked).
const FillByHand* filled_by_hand(GtkWindow* window);

// Called after each change made by hand (no window-state event tells of one, and the window may
// already be where it goes); nullptr stops it.
void on_filled_by_hand(GtkWindow* window, std::function<void()> changed);

} // namespace tramil::desktop::gtk
