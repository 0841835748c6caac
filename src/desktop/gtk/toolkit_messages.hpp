// The toolkit's own warnings that say nothing about Tramil: kept off standard error.
#pragma once

#include <string_view>

namespace tramil::desktop::gtk {

// Whether GDK's critical `message` is one of GTK 3's own faults that Tramil cannot avoid: an
// XEmbed tray maps the icon's window (the toolkit's GtkStatusIcon) a second time when it docks
// it, and GDK then thaws updates it never froze.
bool is_known_toolkit_fault(std::string_view message);

// Installs the filter for GDK's critical messages; the others go to GLib's default handler.
void quiet_known_toolkit_faults();

} // namespace tramil::desktop::gtk
