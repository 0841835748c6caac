/*
 * Tests the sentence shown when no display can be opened. The relevant variables are first picked
 * out of an environment list, keeping unset apart from empty, and the sentence is then built from
 * them. It either asks for a variable to be defined or names those that were tried.
 */
#include "desktop/gtk/display_failure.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop::gtk {
namespace {

TEST(DisplayFailure, ReadsTheDisplayVariablesOfTheEnvironment) {
    Environment env;
    // DISPLAY appears twice and the first entry wins, so the result is :5 and not :6.
    env.variables = {"HOME=/home/ana", "DISPLAY=:5", "GDK_BACKEND=", "DISPLAY=:6"};
    DisplayEnvironment displays = display_environment(env);
    EXPECT_EQ(displays.display, ":5");
    EXPECT_EQ(displays.wayland_display, std::nullopt);
    // Set but empty is not unset; the sentence counts it as unset.
    EXPECT_EQ(displays.gdk_backend, "");
    EXPECT_EQ(display_failure(displays),
              display_failure({.display = ":5", .wayland_display = std::nullopt}));
}

TEST(DisplayFailure, NamesTheVariablesToSetOrCheck) {
    // Used when neither display variable has a value; an empty one counts as not defined.
    const std::string none = "no se puede abrir la pantalla: no hay ninguna (ni DISPLAY ni "
                             "WAYLAND_DISPLAY están definidas); defina DISPLAY (X11, por ejemplo "
                             "DISPLAY=:0) o WAYLAND_DISPLAY (Wayland) y vuelva a abrir Tramil";
    const std::string check = "; compruebe que esa pantalla está en marcha y que la variable la "
                              "nombra";
    // With both displays set, Wayland is named before X11. A GDK_BACKEND with a value adds a
    // closing note that it limits which displays are tried, after the advice to check them.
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
