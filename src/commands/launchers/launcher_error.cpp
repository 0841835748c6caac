/*
 * Gives each launcher error two texts: a short identifier from name(), which open_agent writes to
 * the log, and a Spanish sentence from message(), which it returns to the page. Both switch on the
 * same stored kind, so a new kind needs a case in each; the stored agent matters for NotInstalled
 * alone.
 */
#include "commands/launchers/launcher_error.hpp"

namespace tramil {

std::string LauncherError::name() const {
    switch (kind_) {
    case Kind::Name:
        return "Name";
    case Kind::Missing:
        return "Missing";
    case Kind::Outside:
        return "Outside";
    case Kind::NotAPrompt:
        return "NotAPrompt";
    case Kind::TooLong:
        return "TooLong";
    case Kind::Path:
        return "Path";
    case Kind::NoWorkDir:
        return "NoWorkDir";
    // Any agent other than Claude is logged as Codex here, whereas message() asks the agent
    // functions for the names.
    case Kind::NotInstalled:
        return agent_ == Agent::Claude ? "NotInstalled(Claude)" : "NotInstalled(Codex)";
    case Kind::Alias:
        return "Alias";
    case Kind::NoProject:
        return "NoProject";
    case Kind::NoNpm:
        return "NoNpm";
    }
    // A kind without a case ends up here and gives an empty text.
    return {};
}

std::string LauncherError::message() const {
    switch (kind_) {
    case Kind::Name:
        return "Ese nombre de sesión no es válido.";
    case Kind::Missing:
        return "No existe el prompt de esa sesión.";
    case Kind::Outside:
        return "Ese prompt está fuera de la carpeta de sesiones.";
    case Kind::NotAPrompt:
        return "Ese archivo no es un prompt del panel.";
    // find_prompt returns this above prompt_limit(). Where one argument may take 131072 bytes, the
    // limit is 131071, leaving room for the terminating NUL, so a prompt of exactly 131072 bytes
    // is refused.
    case Kind::TooLong:
        return "El prompt es demasiado largo para pasarlo al agente: reparte el encargo en dos.";
    case Kind::Path:
        return "Hay una ruta que no se puede usar en el lanzador.";
    case Kind::NoWorkDir:
        return "No existe la carpeta de trabajo de «Producir vídeos»: el panel dice cuál es al "
               "abrir el diálogo.";
    case Kind::NotInstalled:
        return std::string(agent_display_name(agent_)) + " no está instalado (no encuentro «" +
               std::string(agent_tool_name(agent_)) + "»).";
    case Kind::Alias:
        return "Ese alias no es válido: minúsculas sin acentos, números, guion y guion bajo (40 "
               "como mucho).";
    case Kind::NoProject:
        return "No se sabe dónde está la carpeta del panel: tiene que haber arrancado al menos "
               "una vez.";
    case Kind::NoNpm:
        return "No encuentro «npm» (Node.js) en este Mac.";
    }
    return {};
}

} // namespace tramil
