#include "boot/opening_sequence.hpp"

#include <span>

namespace tramil {
namespace {

// Probes once, then once after each pause while the panel does not answer.
std::optional<std::string> probe_with_pauses(const OpeningSteps& steps,
                                             std::span<const std::chrono::milliseconds> pauses) {
    std::optional<std::string> failure = steps.probe();
    for (auto pause : pauses) {
        if (!failure) {
            break;
        }
        steps.sleep(pause);
        failure = steps.probe();
    }
    return failure;
}

} // namespace

std::optional<std::string> run_opening_sequence(const std::string& service_label,
                                                bool panel_is_default,
                                                const std::function<void()>& on_starting,
                                                const OpeningSteps& steps) {
    std::optional<std::string> first = probe_with_pauses(steps, FIRST_WAITS);
    if (!first || !panel_is_default) {
        return first;
    }
    on_starting();
    if (auto refused = steps.kickstart()) {
        return *first + " Se pidió a launchd que arrancara el servicio " + service_label +
               " y no pudo: " + *refused;
    }
    std::optional<std::string> second = probe_with_pauses(steps, AFTER_START_WAITS);
    if (!second) {
        return std::nullopt;
    }
    return *second + " Se pidió a launchd que arrancara el servicio " + service_label +
           ", pero el panel sigue sin responder.";
}

} // namespace tramil
