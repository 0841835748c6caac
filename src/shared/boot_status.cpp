/*
 * Builds each new boot status together with its log line, and writes a status out as JSON for the
 * boot page. set_phase hands both to BootState::replace_status, which decides whether the attempt
 * may still write.
 */
#include "shared/boot_status.hpp"

#include "shared/registry.hpp"

#include <nlohmann/json.hpp>

namespace tramil {

std::string_view phase_name(BootPhase phase) {
    switch (phase) {
    case BootPhase::Waiting:
        return "waiting";
    case BootPhase::Starting:
        return "starting";
    case BootPhase::Ready:
        return "ready";
    case BootPhase::Error:
        return "error";
    }
    return "error";
}

void set_phase(BootState& boot_state, BootPhase phase, std::optional<std::string> reason,
               std::uint64_t attempt) {
    std::string url = address_text(boot_state.panel_address);
    // Built first, because url and reason are moved away below.
    std::string line = "panel " + url + ": " + std::string(phase_name(phase));
    if (reason) {
        line += ": " + *reason;
    }
    bool refused = !boot_state.panel_address.valid();
    boot_state.replace_status(BootStatus{phase, std::move(url), std::move(reason), refused},
                              attempt, line);
}

std::string boot_status_json(const BootStatus& status) {
    nlohmann::ordered_json reply;
    reply["phase"] = phase_name(status.phase);
    reply["url"] = status.url;
    reply["reason"] = status.reason ? nlohmann::ordered_json(*status.reason) : nullptr;
    reply["refused"] = status.refused;
    // Compact output; invalid UTF-8 in a text becomes U+FFFD, where the default handler would
    // throw.
    return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace tramil
