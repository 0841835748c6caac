// The page version check's decisions: whether the page in the window is older than what the
// panel server runs, why, and whether to reload it now, hold the reload, or stop insisting.
// Pure; the cycle that fetches, evaluates and reloads is in version_check_cycle.hpp.
#pragma once

#include "panel/page_identity.hpp"
#include "panel/served_version.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tramil {

// "página: sigue sin ser la del panel después de recargarla; no se insiste ({} la recarga)",
// with the Reload item's keys.
std::string give_up_reloading_line();
// Reloads for one server state before the check stops insisting.
inline constexpr unsigned MAX_RELOADS = 3;
// How long the count of a server state is kept once that state is no longer seen: a server that
// goes back and forth between two builds continues each one's count instead of starting anew.
inline constexpr std::chrono::minutes KEY_MEMORY{10};
// Server states remembered at most; the one seen longest ago goes first.
inline constexpr std::size_t MAX_KEYS = 16;

// "una versión antigua", "código {}", the version, or "{} ({})": the version and the first 8
// characters of the code, as far as each is known.
std::string version_label(const std::optional<std::string>& version,
                          const std::optional<std::string>& code);

// Why the page is stale ("porque el panel cambió (de {} a {})", "porque el panel volvió a
// arrancar ({})"), or nothing when it is the server's.
std::optional<std::string> stale_reason(const PageIdentity& page, const Served& served);

// The server state a series of reloads was made for.
struct ReloadKey {
    std::optional<std::string> run;
    std::string code;

    bool operator==(const ReloadKey&) const = default;
};

using VersionClock = std::chrono::steady_clock;

// The reloads made for one server state, and when that state was last seen stale.
struct KeyReloads {
    ReloadKey key;
    unsigned reloads = 0;
    VersionClock::time_point seen;
};

// A reload until the check finds out whether its load brought a page of the panel: a load lost
// after it (an error answer, no commit in time) does not count.
struct PendingReload {
    ReloadKey key;
    std::uint64_t lost_loads = 0; // the window's lost loads when it was asked for
};

// What the check remembers from one cycle to the next; owned by the poller thread.
struct VersionCheckState {
    std::vector<KeyReloads> keys; // seen within KEY_MEMORY
    std::optional<PendingReload> pending;
    std::string last_message; // the last line this check logged
};

// What the check knows of the moment it judges: the time, and how many loads of the panel's
// page the window has lost so far.
struct JudgeMoment {
    VersionClock::time_point now{};
    std::uint64_t lost_loads = 0;
};

struct VersionVerdict {
    std::optional<std::string> log_line;
    bool reload = false;
};

// Whether judge_page would look at the page's hold: a server record, a completely loaded page,
// and a stale one.
bool hold_matters(const PageIdentity& page, const std::optional<Served>& served);

// The steps after the tray's version line: nothing without a server record or before the page
// has loaded completely; for a stale page the hold line, a reload, or the line that gives up.
VersionVerdict judge_page(VersionCheckState& state, const PageIdentity& page,
                          const std::optional<Served>& served, const JudgeMoment& moment = {});

} // namespace tramil
