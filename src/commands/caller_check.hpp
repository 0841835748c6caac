// The second guard of the panel commands: whatever the permission layer admitted, a command that
// acts on the user's computer runs only for a page of the panel's origin.
#pragma once

#include "base/result.hpp"
#include "panel/panel_address.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

inline constexpr std::string_view PANEL_ONLY_MESSAGE = "Solo el panel puede pedir esto.";

// A success when the panel address is valid and `caller_url` (the calling web view's current
// URL; nothing when it could not be read) has its origin; otherwise the rejection.
Result<void> check_panel_caller(const PanelAddress& panel,
                                std::optional<std::string_view> caller_url);

} // namespace tramil
