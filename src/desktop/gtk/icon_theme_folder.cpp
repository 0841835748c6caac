/*
 * Names an icon's theme folder from its size and scale.
 */
#include "desktop/gtk/icon_theme_folder.hpp"

namespace tramil::desktop::gtk {

std::string icon_theme_folder(const IconPng& drawn) {
    std::string side = std::to_string(drawn.size);
    // Size 24 at scale 2 gives "24x24@2"; only scale 1 goes unsuffixed.
    return side + "x" + side + (drawn.scale == 1 ? "" : "@" + std::to_string(drawn.scale));
}

} // namespace tramil::desktop::gtk
