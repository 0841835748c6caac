// The page version check as one step of the status poller's cycle: the server's record from
// api/version, the page's identity from the window, the tray's version line, and the reload.
#pragma once

#include "status/poller_cycle.hpp"
#include "status/version_check.hpp"

#include <chrono>
#include <functional>

namespace tramil {

class Registry;

inline constexpr std::chrono::seconds VERSION_FETCH_LIMIT{3};

using VersionNow = std::function<VersionClock::time_point()>;

// One check, on the poller thread; does nothing unless the panel address is valid and the boot
// phase is ready, nor while the window's top-level load is under way. Blocking (it fetches and
// waits for the page).
void run_version_check(Registry& registry, VersionCheckState& state,
                       const FetchPanelText& fetch = fetch_panel_text,
                       const VersionNow& now = VersionClock::now);

// The check as the poller's hook: it keeps its own state from one cycle to the next.
std::function<void(Registry&)> make_version_check(FetchPanelText fetch = fetch_panel_text,
                                                  VersionNow now = VersionClock::now);

} // namespace tramil
