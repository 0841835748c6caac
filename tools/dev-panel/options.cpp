/*
 * Turns the arguments into Options in one pass from left to right, then settles the control port.
 * That has to wait for the end, because its default depends on a panel port that may come in any
 * position. A repeated option keeps its last value. The first failure ends parsing with a message
 * in `error` and no options.
 */
#include "options.hpp"

#include <charconv>

namespace tramil::dev_panel {
namespace {

// The whole text must be one decimal integer from low to high. "80x" stops at the x, so `end`
// falls short; "-1" parses but is below low; "99999999999" does not fit an int and sets `error`.
std::optional<int> number(const std::string& text, int low, int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options options;
    bool control_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after the help flag, so a bad argument later in the line still gives
            // an error instead of the help.
            options.help = true;
            continue;
        }
        if (arg == "--no-install") {
            options.install = false;
            continue;
        }
        if (arg != "--port" && arg != "--control-port" && arg != "--step-seconds") {
            error = "opción desconocida: " + arg;
            return std::nullopt;
        }
        if (i + 1 == args.size()) {
            error = arg + " necesita un valor";
            return std::nullopt;
        }
        // The next argument is the value whatever it looks like: "--port --help" fails as an
        // invalid value and shows no help.
        const std::string& value = args[++i];
        auto parsed = arg == "--step-seconds" ? number(value, 0, 86400) : number(value, 0, 65535);
        if (!parsed) {
            error = arg + ": valor no válido: " + value;
            return std::nullopt;
        }
        if (arg == "--port") {
            options.port = *parsed;
        } else if (arg == "--control-port") {
            options.control_port = *parsed;
            control_given = true;
        } else {
            options.step_seconds = *parsed;
        }
    }
    // --port 4000 alone gives control port 4001. Port 0 stays 0 instead of becoming 1, so both
    // servers take a free port.
    if (!control_given) {
        options.control_port = options.port == 0 ? 0 : options.port + 1;
    }
    // Only the derived port can get here, 65535 + 1 = 65536; a given one was already limited by
    // number().
    if (options.control_port > 65535) {
        error = "--control-port: el puerto del panel es el último; indica otro";
        return std::nullopt;
    }
    // Two zeros are no clash, since each server then binds a free port of its own.
    if (options.port != 0 && options.port == options.control_port) {
        error =
            "el panel y el control no pueden compartir el puerto " + std::to_string(options.port);
        return std::nullopt;
    }
    return options;
}

std::string usage_text() {
    return "uso: tramil-dev-panel [--port N] [--control-port M] [--step-seconds S] [--no-install]\n"
           "\n"
           "Panel sustituto para desarrollar y probar Tramil. Escucha solo en 127.0.0.1.\n"
           "\n"
           "  --port N           puerto del panel (por omisión 3460): /, api/state, api/version\n"
           "  --control-port M   puerto de la interfaz de control (por omisión, el del panel + 1,\n"
           "                     o sea 3461); 0 en cualquiera de los dos elige uno libre\n"
           "  --step-seconds S   cada cuántos segundos avanza una subida de la biblioteca de\n"
           "                     demostración (por omisión 20; 0: solo con POST /state/advance)\n"
           "  --no-install       no crea la demostración ni el registro de instalación\n"
           "  -h, --help         esta ayuda\n"
           "\n"
           "Al arrancar crea, si faltan, HOME/tramil-demo/ (biblioteca, sesiones, proyecto,\n"
           "trabajo) y el registro HOME/Library/Application Support/es.tramil.tramil/\n"
           "instalacion.json (solo si no hay ninguno). Escribe en la salida estándar una línea\n"
           "\"panel: URL\" y otra \"control: URL\" cuando ya escucha. SIGTERM o SIGINT lo paran.\n"
           "La interfaz de control se describe en tools/dev-panel/README.md.\n";
}

} // namespace tramil::dev_panel
