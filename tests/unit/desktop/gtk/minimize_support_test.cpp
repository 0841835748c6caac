#include "desktop/gtk/minimize_support.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop::gtk {
namespace {

TEST(MinimizeSupport, SwayOnWaylandIgnoresMinimize) {
    struct Case {
        std::vector<std::string> variables;
        bool wayland;
        bool ignored;
    };
    const Case cases[] = {
        {{"SWAYSOCK=/run/user/1000/sway-ipc.sock"}, true, true},
        {{"XDG_CURRENT_DESKTOP=sway"}, true, true},
        {{"XDG_CURRENT_DESKTOP=foo:sway"}, true, true},
        {{"XDG_CURRENT_DESKTOP=swayish"}, true, false},
        {{"XDG_CURRENT_DESKTOP=GNOME"}, true, false},
        {{"SWAYSOCK="}, true, false},
        {{"SWAYSOCK=/run/user/1000/sway-ipc.sock"}, false, false}, // XWayland, X11 backend
        {{}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(minimize_ignored(c.variables, c.wayland), c.ignored)
            << (c.variables.empty() ? "" : c.variables[0]) << " wayland " << c.wayland;
    }
    EXPECT_EQ(no_tray_line(Minimizing::Works),
              "bandeja: no hay ninguna; cerrar la ventana la minimiza");
    EXPECT_EQ(no_tray_line(Minimizing::IgnoredByDesktop),
              "bandeja: no hay ninguna, y este escritorio no minimiza ventanas: cerrar la ventana "
              "la deja donde está");
    EXPECT_EQ(no_tray_line(Minimizing::NoWindowManager),
              "bandeja: no hay ninguna, ni gestor de ventanas que minimice: cerrar la ventana la "
              "deja donde está");
}

} // namespace
} // namespace tramil::desktop::gtk
