// Opening the panel: probe a few times with growing pauses, ask launchd once to start the agent
// when the panel is silent on its default address, then probe again with longer pauses.
#pragma once

#include "base/result.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <string>

namespace tramil {

using namespace std::chrono_literals;

inline constexpr std::array FIRST_WAITS{250ms, 500ms, 1000ms};
inline constexpr std::array AFTER_START_WAITS{500ms, 1000ms, 2000ms, 4000ms, 4000ms};

struct OpeningSteps {
    std::function<Result<void>()> probe;     // a success: the panel answers
    std::function<Result<void>()> kickstart; // a success: launchctl succeeded
    // A pause after the answer of the probe before it.
    std::function<void(std::chrono::milliseconds)> sleep;
    // Asked once the first pass has failed on the default address: whether launchd may be asked
    // to start the panel this time (once per error series); empty: it may.
    std::function<bool()> may_ask_launchd = {};
};

// A success when the panel answers, else the last probe's error with the final Spanish message.
// `on_starting` runs once, just before launchd is asked. When launchd may not be asked, the first
// pass's error is the result, as on another address: it says what the panel answered.
Result<void> run_opening_sequence(const std::string& service_label, bool panel_is_default,
                                  const std::function<void()>& on_starting,
                                  const OpeningSteps& steps);

} // namespace tramil
