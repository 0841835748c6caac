// Opening at login on this desktop (desktop.hpp): the XDG autostart entry of autostart.hpp.
#include "base/environment.hpp"
#include "base/identity.hpp"
#include "desktop/desktop.hpp"
#include "desktop/gtk/autostart.hpp"
#include "desktop/gtk/message_locale.hpp"

namespace tramil::desktop {

std::string start_at_login_place() {
    return "~/.config/autostart/" + std::string(APPLICATION_ID) + ".desktop";
}

Result<std::string> set_start_at_login(bool on, const std::optional<std::string>& executable) {
    // The system's words in what this answers (a folder that cannot be made, say) are Spanish,
    // as in the application.
    gtk::use_spanish_messages();
    gtk::set_messages_locale();
    const Environment& env = environment();
    std::optional<std::string_view> home =
        env.home ? std::optional<std::string_view>(*env.home) : std::nullopt;
    std::optional<std::filesystem::path> file =
        gtk::autostart_file(home, env.variable("XDG_CONFIG_HOME"));
    if (!file) {
        return rejection("no se sabe dónde guardar la entrada de inicio: defina HOME.");
    }
    if (!on) {
        return gtk::disable_autostart(*file);
    }
    if (!executable) {
        return rejection("no se sabe dónde está el ejecutable de Tramil.");
    }
    return gtk::enable_autostart(*file, *executable);
}

} // namespace tramil::desktop
