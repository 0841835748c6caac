// The control port: plain HTTP with JSON answers, for tests and demos (see README.md).
#pragma once

#include "demo_layout.hpp"
#include "first_start.hpp"
#include "panel_routes.hpp"
#include "panel_settings.hpp"

#include <httplib.h>

namespace tramil::dev_panel {

void add_control_routes(httplib::Server& server, PanelSettings& settings, const DemoLayout& layout,
                        const Ports& ports, const FirstStart& first_start);

} // namespace tramil::dev_panel
