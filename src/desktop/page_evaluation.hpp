// Evaluating a script in a window's page from a background thread, with a deadline on the whole
// wait, so that a frozen page or main thread never holds the caller for long.
#pragma once

#include "desktop/desktop.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tramil {

// How long the background checks wait for the main thread or a page to answer.
inline constexpr std::chrono::seconds ANSWER_DEADLINE{2};

// On the main thread, `pick` chooses the window (nothing: no evaluation) and the script is
// evaluated there. Returns the completion value as JSON text, or nothing when there was no
// window, the script failed, or no answer came within `deadline`. Meant for background threads;
// on the main thread only a layer that answers at once can answer in time.
std::optional<std::string> evaluate_in_window(desktop::Backend& backend,
                                              std::function<desktop::Window*()> pick,
                                              std::string script,
                                              std::chrono::milliseconds deadline);

} // namespace tramil
