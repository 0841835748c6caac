/*
 * Tracks two independent fill flags, derives the window's rectangle from them after each toggle,
 * and words the log line for it.
 */
#include "desktop/gtk/fill_by_hand.hpp"

namespace tramil::desktop::gtk {

Rect FillByHand::toggle(Fill which, Rect now, Rect monitor, Rect work_area) {
    // Saved only when neither is on; later, now is itself a filled rectangle.
    if (!filled()) {
        before_ = now;
    }
    bool& flag = which == Fill::FullScreen ? fullscreen_ : maximized_;
    flag = !flag;
    // Maximized, then full screen on and off, gives the monitor, then work_area again, since
    // maximized_ stays set.
    if (fullscreen_) {
        return monitor;
    }
    return maximized_ ? work_area : before_;
}

std::string fill_by_hand_line(Fill which, bool on, Rect place) {
    const char* done = nullptr;
    if (which == Fill::FullScreen) {
        done = on ? "pone la pantalla completa" : "quita la pantalla completa";
    } else {
        done = on ? "maximiza la ventana" : "deja de maximizar la ventana";
    }
    return std::string("ventana: sin gestor de ventanas, Tramil ") + done +
           " a mano: " + std::to_string(place.width) + "×" + std::to_string(place.height) +
           " en (" + std::to_string(place.x) + ", " + std::to_string(place.y) + ")";
}

} // namespace tramil::desktop::gtk
