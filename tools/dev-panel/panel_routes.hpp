// The panel's own port: the root page, api/state, api/version and api/hold (what the page's
// __panelHold reads).
#pragma once

#include "demo_layout.hpp"
#include "panel_settings.hpp"

#include <httplib.h>

namespace tramil::dev_panel {

struct Ports {
    int panel = 0;
    int control = 0;
};

void add_panel_routes(httplib::Server& server, PanelSettings& settings, const DemoLayout& layout,
                      const Ports& ports);

} // namespace tramil::dev_panel
