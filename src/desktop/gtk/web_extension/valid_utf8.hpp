// Text for a GVariant string, which must be valid UTF-8: what the engine hands over may hold a
// lone surrogate, which its conversion leaves as bytes that are not.
#pragma once

#include "desktop/gtk/glib_holders.hpp"

#include <glib.h>
#include <string>

namespace tramil::web_extension {

inline std::string valid_utf8(const char* text) {
    if (text == nullptr) {
        return {};
    }
    if (g_utf8_validate(text, -1, nullptr)) {
        return text;
    }
    desktop::gtk::GText valid(g_utf8_make_valid(text, -1));
    return valid.get();
}

} // namespace tramil::web_extension
