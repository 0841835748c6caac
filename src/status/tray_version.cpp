/*
 * Formats the version line and posts it to the tray's version item when the registry has one.
 */
#include "status/tray_version.hpp"

#include "base/identity.hpp"
#include "shared/registry.hpp"

namespace tramil {

// Only a missing version becomes "antigua"; an empty one is shown as it is.
std::string tray_version_text(const std::optional<std::string>& page_version) {
    return "Versión del panel: " + page_version.value_or("antigua") +
           " · app: " + std::string(VERSION);
}

void set_tray_version(Registry& registry, const std::string& text) {
    if (TrayVersion* holder = registry.tray_version()) {
        holder->post_text(registry.backend(), text);
    }
}

} // namespace tramil
