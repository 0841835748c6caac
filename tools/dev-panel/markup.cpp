/*
 * Escapes text with GLib, copying the result into a std::string so that GLib's buffer can be
 * freed.
 */
#include "markup.hpp"

#include <glib.h>

namespace tramil::dev_panel {

std::string escape_markup(std::string_view text) {
    gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string result(escaped);
    g_free(escaped);
    return result;
}

} // namespace tramil::dev_panel
