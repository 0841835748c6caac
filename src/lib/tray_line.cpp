/*
 * Logs a status text when it changes and posts it to the app as the tray item's new text.
 */
#include "lib/tray_line.hpp"

#include "lib/shell_state.hpp"
#include "log/log.hpp"

#include <exception>

namespace tramil {

void set_tray_line(Application& application, std::string& last_line, const std::string& text) {
    if (text != last_line) {
        log::log_line("barra de menús: " + text);
        last_line = text;
    }
    // Reached for an unchanged text too, so a line set before the item existed is shown by a later
    // call.
    TrayLine* holder = application.tray_line();
    if (holder == nullptr) {
        return;
    }
    std::shared_ptr<shell::MenuItemHandle> item = holder->item();
    if (!item) {
        return;
    }
    application.app().post([item = std::move(item), text] {
        try {
            item->set_text(text);
        } catch (const std::exception&) {
            // A menu text that cannot be changed is left as it was.
        }
    });
}

} // namespace tramil
