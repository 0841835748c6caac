/*
 * Recognises from environment entries a Wayland session that ignores minimizing, and words the log
 * line for a desktop without a tray. The two functions share no state: the caller turns what it
 * learns into a Minimizing value.
 */
#include "desktop/gtk/minimize_support.hpp"

#include <string_view>

namespace tramil::desktop::gtk {
namespace {

// Sway puts the path of its socket in its session's environment, and may name itself in the
// list of desktops; either says the session is sway's.
constexpr std::string_view SWAY_SOCKET = "SWAYSOCK=";
constexpr std::string_view CURRENT_DESKTOPS = "XDG_CURRENT_DESKTOP=";

} // namespace

bool minimize_ignored(const std::vector<std::string>& variables, bool wayland) {
    if (!wayland) {
        return false;
    }
    for (const std::string& entry : variables) {
        std::string_view text(entry);
        // An empty SWAYSOCK does not count; the search goes on with the other entries.
        if (text.starts_with(SWAY_SOCKET) && text.size() > SWAY_SOCKET.size()) {
            return true;
        }
        if (text.starts_with(CURRENT_DESKTOPS)) {
            // A colon-separated list of names.
            std::string_view names = text.substr(CURRENT_DESKTOPS.size());
            // For "foo:sway" the first pass compares "foo" and moves start to 4, the second
            // compares "sway" and returns. Names must match whole, so "swayfx" does not count.
            for (std::size_t start = 0; start <= names.size();) {
                std::size_t end = names.find(':', start);
                // For the last name `end` is npos, and substr cuts the oversized length at the end
                // of the list.
                std::string_view name = names.substr(start, end - start);
                if (name == "sway" || name == "Sway") {
                    return true;
                }
                if (end == std::string_view::npos) {
                    break;
                }
                start = end + 1;
            }
        }
    }
    return false;
}

std::string no_tray_line(Minimizing minimizing) {
    switch (minimizing) {
    case Minimizing::IgnoredByDesktop:
        return "bandeja: no hay ninguna, y este escritorio no minimiza ventanas: cerrar la "
               "ventana la deja donde está";
    case Minimizing::NoWindowManager:
        return "bandeja: no hay ninguna, ni gestor de ventanas que minimice: cerrar la ventana "
               "la deja donde está";
    case Minimizing::Works:
        // Leaves the switch for the line below, which tells the user that closing minimizes.
        break;
    }
    return "bandeja: no hay ninguna; cerrar la ventana la minimiza";
}

} // namespace tramil::desktop::gtk
