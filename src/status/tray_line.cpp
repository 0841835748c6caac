/*
 * Logs the summary text only when it changes but posts it on each call, so an item that appears
 * later gets it even if unchanged.
 */
#include "status/tray_line.hpp"

#include "base/log.hpp"
#include "shared/registry.hpp"

namespace tramil {

void set_tray_line(Registry& registry, std::string& last_line, const std::string& text) {
    if (text != last_line) {
        log::log_line("barra de menús: " + text);
        last_line = text;
    }
    if (TrayLine* holder = registry.tray_line()) {
        holder->post_text(registry.backend(), text);
    }
}

} // namespace tramil
