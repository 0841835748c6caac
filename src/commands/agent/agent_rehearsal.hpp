// The start-up rehearsal of open_agent: with TRAMIL_AGENT_DRYRUN=1 and a session name in
// TRAMIL_AGENT_PRUEBA, once the panel is shown its own page asks for that session, so the request
// goes through the bridge and every check like a real one (and, being a dry run, starts nothing).
#pragma once

#include "desktop/desktop.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tramil {

class Registry;

inline constexpr std::string_view REHEARSAL_LINE =
    "Producir: ensayo pedido con TRAMIL_AGENT_PRUEBA (la página lo pide a la app)";

struct RehearsalPacing {
    std::chrono::milliseconds interval{500}; // between looks at the boot phase
    int looks = 120;                         // at most, then it goes on anyway
    std::chrono::milliseconds settle{4000};  // after the phase is ready
};

// The session to rehearse: the value of TRAMIL_AGENT_PRUEBA when it is valid UTF-8 and a valid
// session name and TRAMIL_AGENT_DRYRUN is "1"; nothing otherwise.
std::optional<std::string> rehearsal_session();

// The page script that asks for `session` with bypass on; the name goes in as JSON text.
std::string rehearsal_script(std::string_view session);

// The rehearsal thread's body: waits for the ready phase, logs the rehearsal line, then has the
// main window's page run the script. Runs on a background thread.
void run_agent_rehearsal(Registry& registry, const std::string& session,
                         RehearsalPacing pacing = {});

// Starts the rehearsal on a detached background thread.
void start_agent_rehearsal(Registry& registry, std::string session);

} // namespace tramil
