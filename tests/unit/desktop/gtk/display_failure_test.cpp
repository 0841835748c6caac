#include "desktop/gtk/display_failure.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop::gtk {
namespace {

TEST(DisplayFailure, NamesTheVariablesToSetOrCheck) {
    const std::string none = "no se puede abrir la pantalla: no hay ninguna (ni DISPLAY ni "
                             "WAYLAND_DISPLAY están definidas); defina DISPLAY (X11, por ejemplo "
                             "DISPLAY=:0) o WAYLAND_DISPLAY (Wayland) y vuelva a abrir Tramil";
    const std::string check = "; compruebe que esa pantalla está en marcha y que la variable la "
                              "nombra";
    struct Case {
        DisplayEnvironment environment;
        std::string sentence;
    } cases[] = {
        {{}, none},
        {{.display = "", .wayland_display = ""}, none},
        {{.display = ":99"},
         "no se puede abrir la pantalla: no se pudo conectar con DISPLAY=«:99»" + check},
        {{.wayland_display = "wayland-1"},
         "no se puede abrir la pantalla: no se pudo conectar con WAYLAND_DISPLAY=«wayland-1»" +
             check},
        {{.display = ":0", .wayland_display = "wayland-0"},
         "no se puede abrir la pantalla: no se pudo conectar con WAYLAND_DISPLAY=«wayland-0» ni "
         "DISPLAY=«:0»" +
             check},
        {{.display = ":0", .gdk_backend = "wayland"},
         "no se puede abrir la pantalla: no se pudo conectar con DISPLAY=«:0»" + check +
             " (GDK_BACKEND=«wayland» limita las que se prueban)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_failure(c.environment), c.sentence);
    }
}

} // namespace
} // namespace tramil::desktop::gtk
