/*
 * Turns the display variables into one Spanish sentence: either no display is named and the person
 * is told what to set, or the ones named are listed as tried. The caller's views must stay valid
 * until the text is built, which then owns its characters.
 */
#include "desktop/gtk/display_failure.hpp"

namespace tramil::desktop::gtk {
namespace {

std::optional<std::string_view> set(std::optional<std::string_view> value) {
    return value && !value->empty() ? value : std::nullopt;
}

std::string named(std::string_view variable, std::string_view value) {
    return std::string(variable) + "=«" + std::string(value) + "»";
}

} // namespace

DisplayEnvironment display_environment(const Environment& environment) {
    return {.display = environment.variable("DISPLAY"),
            .wayland_display = environment.variable("WAYLAND_DISPLAY"),
            .gdk_backend = environment.variable("GDK_BACKEND")};
}

std::string display_failure(const DisplayEnvironment& environment) {
    std::optional<std::string_view> display = set(environment.display);
    std::optional<std::string_view> wayland = set(environment.wayland_display);
    std::optional<std::string_view> gdk_backend = set(environment.gdk_backend);
    std::string text = "no se puede abrir la pantalla: ";
    if (!display && !wayland) {
        text += "no hay ninguna (ni DISPLAY ni WAYLAND_DISPLAY están definidas); defina DISPLAY "
                "(X11, por ejemplo DISPLAY=:0) o WAYLAND_DISPLAY (Wayland) y vuelva a abrir "
                "Tramil";
    } else {
        // Wayland comes first. With wayland-0 and :0 set this becomes "WAYLAND_DISPLAY=«wayland-0»
        // ni DISPLAY=«:0»"; with DISPLAY alone, the joining " ni " is left out.
        std::string tried;
        if (wayland) {
            tried = named("WAYLAND_DISPLAY", *wayland);
        }
        if (display) {
            tried += (tried.empty() ? "" : " ni ") + named("DISPLAY", *display);
        }
        text += "no se pudo conectar con " + tried +
                "; compruebe que esa pantalla está en marcha y que la variable la nombra";
    }
    // Added after either outcome, because a restricted backend list can keep the toolkit from
    // trying a display that works.
    if (gdk_backend) {
        text += " (" + named("GDK_BACKEND", *gdk_backend) + " limita las que se prueban)";
    }
    return text;
}

} // namespace tramil::desktop::gtk
