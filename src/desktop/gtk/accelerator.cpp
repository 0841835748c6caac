/*
 * Builds the accelerator text by putting the modifier prefixes in a fixed order before the key,
 * which is copied unchanged.
 */
#include "desktop/gtk/accelerator.hpp"

namespace tramil::desktop::gtk {

std::string accelerator(const Shortcut& shortcut) {
    std::string text;
    if (shortcut.primary) {
        text += "<Primary>";
    }
    if (shortcut.shift) {
        text += "<Shift>";
    }
    if (shortcut.alt) {
        text += "<Alt>";
    }
    return text + shortcut.key;
}

} // namespace tramil::desktop::gtk
