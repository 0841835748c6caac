/*
 * Decides when to probe, pause and ask launchd, while the caller's OpeningSteps do the actual
 * work, so the order can run without a real panel or clock. A silent panel costs up to four probes
 * before launchd is asked and up to six after it.
 */
#include "boot/opening_sequence.hpp"

#include <span>

namespace tramil {
namespace {

// Probes once, then once after each pause while the panel does not answer.
Result<void> probe_with_pauses(const OpeningSteps& steps,
                               std::span<const std::chrono::milliseconds> pauses) {
    Result<void> answer = steps.probe();
    for (auto pause : pauses) {
        if (answer) {
            break;
        }
        steps.sleep(pause);
        answer = steps.probe();
    }
    return answer;
}

} // namespace

Result<void> run_opening_sequence(const std::string& service_label, bool panel_is_default,
                                  const std::function<void()>& on_starting,
                                  const OpeningSteps& steps) {
    Result<void> first = probe_with_pauses(steps, FIRST_WAITS);
    // may_ask_launchd comes last because asking can use up the series' one request; a panel that
    // answered or a non-default address must not spend it.
    if (first || !panel_is_default || (steps.may_ask_launchd && !steps.may_ask_launchd())) {
        return first;
    }
    on_starting();
    // Keeps the probe's message, so a failed kickstart adds to what the panel said instead of
    // replacing it.
    Error failure = std::move(first).error();
    if (Result<void> started = steps.kickstart(); !started) {
        failure.message += " Se pidió a launchd que arrancara el servicio " + service_label +
                           " y no pudo: " + started.error().message;
        return failure;
    }
    Result<void> second = probe_with_pauses(steps, AFTER_START_WAITS);
    if (second) {
        return second;
    }
    failure = std::move(second).error();
    failure.message += " Se pidió a launchd que arrancara el servicio " + service_label +
                       ", pero el panel sigue sin responder.";
    return failure;
}

} // namespace tramil
