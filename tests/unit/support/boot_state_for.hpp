// A BootState record for the panel address that `panel_url` (PANEL_URL's value, or unset) resolves
// to.
#pragma once

#include "panel/panel_address.hpp"
#include "shared/registry.hpp"

#include <optional>
#include <string_view>

namespace tramil::testing {

inline BootState boot_state_for(std::optional<std::string_view> panel_url) {
    ResolvedPanel panel = resolve_panel_address(panel_url);
    return BootState(boot_page_url(), panel.address, panel.is_default);
}

} // namespace tramil::testing
