// The tray's version line: the page's panel version beside the application's.
#pragma once

#include <optional>
#include <string>

namespace tramil {

class Registry;

// "Versión del panel: {} · app: {}", or "Versión del panel: antigua · app: {}" for a page that
// does not say its version.
std::string tray_version_text(const std::optional<std::string>& page_version);

// Hands the text to the main thread for the tray's version item; nothing when the item is not
// there. Failures are ignored. Any thread.
void set_tray_version(Registry& registry, const std::string& text);

} // namespace tramil
