/*
 * Turns the arguments into one action or one error, and builds the texts that answer --help and
 * --version. Parsing goes left to right and stops at the first error, while a request for help is
 * only remembered until the loop ends. Nothing here prints or has side effects: the caller acts on
 * the result.
 */
#include "app/command_line.hpp"

#include "base/identity.hpp"

#include <optional>

namespace tramil {
namespace {

std::string quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

CommandLine invalid(std::string error) {
    return {CommandLineAction::Invalid, std::move(error)};
}

// The match is exact: "ON", "1" or an empty value gives nothing, which the parser reports as an
// error.
std::optional<CommandLineAction> autostart_action(std::string_view value) {
    if (value == "on") {
        return CommandLineAction::AutostartOn;
    }
    if (value == "off") {
        return CommandLineAction::AutostartOff;
    }
    return std::nullopt;
}

} // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    bool help = false;
    std::optional<CommandLineAction> chosen;
    std::optional<std::string_view> chosen_option;
    // Records the action, or returns the error when a different one was chosen before. Repeating
    // an option is accepted, so "--version --version" is fine, but "--autostart on --autostart
    // off" conflicts because on and off are separate actions.
    auto choose = [&](CommandLineAction action,
                      std::string_view option) -> std::optional<CommandLine> {
        if (chosen && *chosen != action) {
            return invalid("las opciones " + quoted(*chosen_option) + " y " + quoted(option) +
                           " no van juntas");
        }
        chosen = action;
        chosen_option = option;
        return std::nullopt;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        std::optional<CommandLine> refused;
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            refused = choose(CommandLineAction::Version, argument);
        } else if (argument == "--autostart" || argument.starts_with("--autostart=")) {
            std::string_view value;
            if (argument == "--autostart") {
                // This test keeps the read of the next argument within bounds. Whatever follows is
                // taken as the value, so "--autostart --help" is refused for its value and does
                // not show the help.
                if (i + 1 == arguments.size()) {
                    return invalid("a la opción «--autostart» le falta «on» u «off»");
                }
                value = arguments[++i];
            } else {
                // "--autostart=on" leaves "on"; "--autostart=" leaves an empty value, which is
                // refused below.
                value = argument.substr(std::string_view("--autostart=").size());
            }
            std::optional<CommandLineAction> action = autostart_action(value);
            if (!action) {
                return invalid("la opción «--autostart» admite «on» u «off», no " + quoted(value));
            }
            refused = choose(*action, "--autostart");
        } else if (argument.starts_with("-")) {
            // A lone "-" ends up here too, while an empty argument counts as a plain one and is
            // refused below.
            return invalid("opción desconocida: " + quoted(argument));
        } else {
            return invalid("argumento de más: " + quoted(argument));
        }
        if (refused) {
            return *refused;
        }
    }
    // Decided only after every argument has been accepted: "--version --help" shows the help, but
    // "--help --nada" is still Invalid.
    if (help) {
        return {CommandLineAction::Help, {}};
    }
    // With no arguments at all nothing was chosen, and the application opens.
    return {chosen.value_or(CommandLineAction::Run), {}};
}

std::string version_text() {
    return std::string(PRODUCT_NAME) + " " + std::string(VERSION) + "\n";
}

std::string usage_text(std::string_view start_at_login_place) {
    std::string id(APPLICATION_ID);
    return "Uso: tramil [OPCIÓN]\n"
           "Abre el panel de publicación (por omisión http://localhost:3460) en una ventana "
           "propia.\n"
           "\n"
           "Opciones:\n"
           "  -h, --help            muestra esta ayuda y termina\n"
           "  --version             muestra la versión y termina\n"
           "  --autostart on|off    abre o deja de abrir Tramil al iniciar la sesión\n"
           "                        (" +
           std::string(start_at_login_place) +
           ")\n"
           "\n"
           "Variables de entorno:\n"
           "  PANEL_URL             la dirección del panel; solo http:// en localhost, "
           "127.0.0.1 o [::1]\n"
           "  HOME                  dónde están el registro y la carpeta de la aplicación\n"
           "  TRAMIL_RESTARTS       la pone Tramil al reiniciarse porque su ventana dejó de "
           "pintarse\n"
           "  TRAMIL_AGENT_DRYRUN   1: los lanzadores de Terminal muestran lo que harían en "
           "vez de hacerlo\n"
           "  TRAMIL_AGENT_PRUEBA   con TRAMIL_AGENT_DRYRUN=1, una sesión para ensayar al "
           "arrancar\n"
           "  TRAMIL_LIBEXEC_DIR    la carpeta de las ayudas launchctl y open\n"
           "                        (por omisión la de la instalación: PREFIJO/libexec/tramil)\n"
           "\n"
           "Registro: ~/Library/Logs/" +
           id +
           "/tramil.log (también en la salida de errores)\n"
           "\n"
           "Estado de salida: 0 bien; 1 sin pantalla o error al arrancar; 64 línea de órdenes "
           "incorrecta.\n";
}

} // namespace tramil
