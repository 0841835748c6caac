// A menu shortcut in GTK's accelerator syntax, which gtk_accelerator_parse reads: "<Primary>q",
// "<Primary><Shift>o", "F11". GTK's <Primary> is Ctrl here, the core's primary modifier.
#pragma once

#include "desktop/desktop.hpp"

#include <string>

namespace tramil::desktop::gtk {

std::string accelerator(const Shortcut& shortcut);

} // namespace tramil::desktop::gtk
