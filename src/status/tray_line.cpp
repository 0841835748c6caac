#include "status/tray_line.hpp"

#include "base/log.hpp"
#include "shared/shell_state.hpp"

namespace tramil {

void set_tray_line(Application& application, std::string& last_line, const std::string& text) {
    if (text != last_line) {
        log::log_line("barra de menús: " + text);
        last_line = text;
    }
    if (TrayLine* holder = application.tray_line()) {
        holder->post_text(application.app(), text);
    }
}

} // namespace tramil
