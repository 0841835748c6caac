// Text made safe for HTML element content and attribute values.
#pragma once

#include <string>
#include <string_view>

namespace tramil::dev_panel {

std::string escape_markup(std::string_view text);

} // namespace tramil::dev_panel
