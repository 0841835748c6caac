// The application's About dialog, built here so that every text in it is Spanish whatever the
// toolkit's translation: the icon, the name, the version and one «Cerrar» button.
#pragma once

#include <gtk/gtk.h>
#include <string>

namespace tramil::desktop::gtk {

// Shows the dialog over `parent`, or brings the one already open to the front.
void show_about_dialog(GtkWindow* parent, const std::string& product_name,
                       const std::string& version);

} // namespace tramil::desktop::gtk
