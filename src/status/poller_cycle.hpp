// One cycle of the status poller: the panel's state document read into the tray's summary line
// and the upload notices, the panel reopened when it answers again after an error, and the page
// version check while the panel is shown.
#pragma once

#include "panel/panel_fetch.hpp"
#include "panel/state/parse_panel_state.hpp"
#include "platform/url/url.hpp"
#include "status/freed_memory.hpp"
#include "status/notices/upload_snapshot.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tramil {

class Registry;

inline constexpr std::string_view STATE_PATH = "api/state";
inline constexpr std::chrono::seconds STATE_FETCH_LIMIT{10};

inline constexpr std::string_view RECOVERY_LINE =
    "el panel vuelve a responder: se abre sin esperar a «Reintentar»";

// What the poller thread remembers from one cycle to the next.
struct PollerState {
    std::string last_line;                   // the summary line last given to set_tray_line
    std::optional<UploadSnapshot> reference; // none until the first readable document
    PanelStateReader reader;                 // its buffers sized for the last document
    // The phase was error when the previous cycle started: the boot page's error view has had
    // one pause of the poller to show itself before the panel is opened again.
    bool error_stood = false;
};

using FetchPanelText = std::function<Result<std::string>(const url::Url&, std::string_view,
                                                         std::chrono::milliseconds, std::size_t)>;

// The steps of a cycle that reach outside the poller thread's own data.
struct PollerDeps {
    FetchPanelText fetch = fetch_panel_text;
    // The page version check, run at the end of every cycle while the panel address is valid and
    // the boot phase is ready; empty: skipped. Runs on the poller thread, so whatever it
    // captures is its own across cycles.
    std::function<void(Registry&)> version_check;
    // Called after a cycle that read a document, with the document's size, once its body and
    // records are gone (the reader keeps its buffers only while documents stay that large).
    std::function<void(std::size_t)> release_memory = return_freed_memory;
    // When the uploads of a document are sighted, for the notifier to forget those gone long.
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// One cycle; the wait that follows it is wait_for_next_cycle. Blocking (it fetches).
void run_poller_cycle(Registry& registry, PollerState& state, const PollerDeps& deps);

} // namespace tramil
