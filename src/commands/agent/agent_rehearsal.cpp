/*
 * Plays a page's request for an agent session at start-up: a background thread waits for the boot
 * phase, then posts a script for the main window to run. The request thus starts in the page and
 * not in a direct call.
 */
#include "commands/agent/agent_rehearsal.hpp"

#include "base/environment.hpp"
#include "base/fault.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "commands/agent/open_agent.hpp"
#include "commands/agent/session_name.hpp"
#include "commands/launchers/launch_script.hpp"
#include "platform/text/unicode.hpp"
#include "shared/registry.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

namespace tramil {
namespace {

constexpr std::chrono::seconds SCRIPT_DEADLINE{10};

bool panel_is_ready(Registry& registry) {
    // The boot state may not be registered yet when the thread starts looking; that counts as not
    // ready.
    BootState* boot_state = registry.boot_state();
    return boot_state != nullptr && boot_state->status().phase == BootPhase::Ready;
}

} // namespace

std::optional<std::string> rehearsal_session() {
    const std::optional<std::string>& value = environment().agent_prueba;
    // The UTF-8 test also protects rehearsal_script, as nlohmann's dump throws on invalid text.
    if (!value || !text::is_valid_utf8(*value) || !dry_run_requested() || !session_agent(*value)) {
        return std::nullopt;
    }
    return *value;
}

std::string rehearsal_script(std::string_view session) {
    nlohmann::ordered_json args = {
        {"launch", {{"session", std::string(session)}, {"bypass", true}}}};
    nlohmann::json command = std::string(OPEN_AGENT);
    // The rejection is swallowed and null returned, so the evaluation ends at once instead of
    // yielding the promise.
    return "(() => { window.__TRAMIL__.invoke(" + command.dump() + ", " + args.dump() +
           ").catch(() => {}); return null; })()";
}

void run_agent_rehearsal(Registry& registry, const std::string& session, RehearsalPacing pacing) {
    // With the default pacing this waits at most 120 times 500 ms, one minute, plus the settling
    // time.
    for (int look = 0; look < pacing.looks && !panel_is_ready(registry); ++look) {
        std::this_thread::sleep_for(pacing.interval);
    }
    std::this_thread::sleep_for(pacing.settle);
    log::log_line(REHEARSAL_LINE);
    std::string script = rehearsal_script(session);
    registry.backend().post([&registry, script = std::move(script)] {
        desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW);
        if (window != nullptr) {
            window->evaluate(script, SCRIPT_DEADLINE, [](const Result<std::string>&) {});
        }
    });
}

void start_agent_rehearsal(Registry& registry, std::string session) {
    start_thread("tramil-rehearsal", [&registry, session = std::move(session)] {
        run_agent_rehearsal(registry, session);
    });
}

} // namespace tramil
