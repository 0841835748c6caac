// Where an icon drawn at one size goes in an icon theme (the freedesktop layout that the tray's
// host reads): a folder per size, with "@2" for the icons of doubled device pixels.
#pragma once

#include "desktop/desktop.hpp"

#include <string>

namespace tramil::desktop::gtk {

// "16x16" for 16 logical pixels at scale 1, "16x16@2" at scale 2.
std::string icon_theme_folder(const IconPng& drawn);

} // namespace tramil::desktop::gtk
