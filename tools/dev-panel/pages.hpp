// The HTML the substitute panel serves: its root page, the foreign-origin frame that the root page
// embeds (served by the control port), and the control port's own index.
#pragma once

#include "demo_layout.hpp"
#include "page_identity.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tramil::dev_panel {

struct PanelPage {
    PageIdentity identity;
    bool meta = true;
    bool hold_function = true;
    std::optional<std::uint32_t> freeze_after_ms; // the page busy-loops this long after its load
    int control_port = 0;
    const DemoLayout* layout = nullptr;
    std::string outside; // origin of the other site of the navigation section, or empty
    std::string focus;   // id of the element focused at load, or "marco-arriba"
};

std::string panel_page_html(const PanelPage& page);

// The other site of the navigation section: `outside`, or https://example.com when empty.
std::string outside_site(const std::string& outside);

// `panel_origin` is the origin the frame claims when it tries the native handlers directly.
std::string frame_page_html(const DemoLayout& layout, const std::string& panel_origin);

std::string control_index_html();

} // namespace tramil::dev_panel
