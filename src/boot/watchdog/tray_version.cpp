/*
 * Builds the tray's version line and writes it to the menu item through a task posted to the
 * application.
 */
#include "boot/watchdog/tray_version.hpp"

#include "lib/identity.hpp"
#include "lib/shell_state.hpp"

#include <exception>

namespace tramil {

std::string tray_version_text(const std::optional<std::string>& page_version) {
    return "Versión del panel: " + page_version.value_or("antigua") +
           " · app: " + std::string(VERSION);
}

void set_tray_version(Application& application, const std::string& text) {
    TrayVersion* holder = application.tray_version();
    // Without a holder or an item there is no line to update, and the call does nothing.
    if (holder == nullptr) {
        return;
    }
    std::shared_ptr<shell::MenuItemHandle> item = holder->item();
    if (!item) {
        return;
    }
    // The task shares ownership of the item, keeping the handle alive until it runs.
    application.app().post([item = std::move(item), text] {
        try {
            item->set_text(text);
        } catch (const std::exception&) {
            // The version line keeps its previous text.
        }
    });
}

} // namespace tramil
