// Reading the panel's `api/state` body into a PanelState.
#pragma once

#include "panel/state/panel_state.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

// Either the state or, when the document cannot be read, the reader's description of why.
struct PanelStateReading {
    std::optional<PanelState> state;
    std::string error;

    explicit operator bool() const { return state.has_value(); }
};

// Reads the whole response body. The reading is tolerant (unknown keys, absent fields and most
// nulls are fine) but a document that does not fit is refused as a whole, never half read.
PanelStateReading parse_panel_state(std::string_view text);

} // namespace tramil
