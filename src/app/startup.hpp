// The start-up sequence: the log and its first line, the internal-fault hook, the desktop
// layer's configuration (single instance, window-state memory, commands, capabilities, set-up),
// and the set-up steps that run once the event loop has started.
#pragma once

#include "desktop/desktop.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tramil {

// Without a usable HOME (unset, empty, relative, not a folder) nothing of Tramil's own is kept,
// and the web engine keeps nothing on disk either; one line and one notification say so.
inline constexpr std::string_view NO_HOME_LINE =
    "sin carpeta personal (HOME no está definida o no se puede usar): no se guarda nada de Tramil, "
    "ni el registro, ni el tamaño de la ventana, ni los datos de las páginas";
inline constexpr std::string_view NO_HOME_TITLE = "Tramil no guarda nada";
inline constexpr std::string_view NO_HOME_BODY =
    "Sin una carpeta personal (HOME) que se pueda usar, no se guardan el registro, el tamaño de "
    "la ventana ni los datos de las páginas.";

class Registry;

// The running executable's path; nothing when the system does not say.
std::optional<std::string> executable_path();

// The executable's path as the start line shows it: with HOME set, not empty and a plain text
// prefix of the path, that prefix becomes "~".
std::string shown_executable_path(std::string_view executable,
                                  std::optional<std::string_view> home);

// "arranca Tramil 0.1.34 (pid {}) desde {}"; an unknown executable path shows as the empty text.
std::string start_line(pid_t pid, std::optional<std::string_view> executable,
                       std::optional<std::string_view> home);

// HOME/Library/Application Support/<application id>, where the window state is kept.
std::filesystem::path support_folder(std::optional<std::string_view> home);

// The long-lived background threads that set-up starts. They run until the process ends, so
// only the application itself starts them (all()); set-up on its own, as tests run it, starts
// none of them.
struct BackgroundThreads {
    bool paint_watchdog = false;
    bool status_poller = false;

    static BackgroundThreads all() { return {.paint_watchdog = true, .status_poller = true}; }
};

// The configuration handed to the desktop layer; its handlers reach the shared state through
// `registry`, which must outlive the event loop.
desktop::BackendConfig make_backend_config(Registry& registry, BackgroundThreads threads = {});

// The set-up steps, on the main thread once the loop runs. A failing step raises an internal
// fault, which ends the program.
void setup(Registry& registry, desktop::Backend& backend, BackgroundThreads threads = {});

// Builds the desktop layer's backend (desktop::make_backend of the layer in use).
using BackendFactory = std::unique_ptr<desktop::Backend> (*)(desktop::BackendConfig);

// The whole start-up with the given layer: returns the event loop's exit code.
int start(BackendFactory make_backend);

} // namespace tramil
