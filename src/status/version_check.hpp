// The page version check's decisions: whether the page in the window is older than what the
// panel server runs, why, and whether to reload it now, hold the reload, or stop insisting.
// Pure; the cycle that fetches, evaluates and reloads is in version_check_cycle.hpp.
#pragma once

#include "panel/page_identity.hpp"
#include "panel/served_version.hpp"

#include <optional>
#include <string>

namespace tramil {

// "página: sigue sin ser la del panel después de recargarla; no se insiste ({} la recarga)",
// with the Reload item's keys.
std::string give_up_reloading_line();
// Reloads for one server state before the check stops insisting.
inline constexpr unsigned MAX_RELOADS = 3;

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

// What the check remembers from one cycle to the next; owned by the poller thread.
struct VersionCheckState {
    std::optional<ReloadKey> key;
    unsigned reloads = 0;     // reloads made for `key`, counting on past MAX_RELOADS
    std::string last_message; // the last line this check logged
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
                          const std::optional<Served>& served);

} // namespace tramil
