#include "status/poller_cycle.hpp"

#include "base/fault.hpp"
#include "base/log.hpp"
#include "boot/boot_controller.hpp"
#include "shared/registry.hpp"
#include "status/notices/notice.hpp"
#include "status/notices/upload_notifier.hpp"
#include "status/tray_line.hpp"
#include "status/tray_summary.hpp"

#include <exception>

namespace tramil {
namespace {

void deliver(desktop::Backend& backend, const Notice& notice) {
    log::log_line(notice_log_line(notice));
    try {
        backend.notify(notice.title, notice.body);
    } catch (const std::exception&) {
        log_caught_fault(std::current_exception()); // the line above keeps the notice's words
    }
}

// Reads the panel's state document, then sets the tray's summary line from it, delivers the
// upload notices and reopens the panel after an error that has stood for a cycle. Returns the size
// of the document read, 0 when there was none.
std::size_t read_panel_state(Registry& registry, const url::Url& panel, PollerState& state,
                             const PollerDeps& deps) {
    Result<std::string> fetched =
        deps.fetch(panel, STATE_PATH, STATE_FETCH_LIMIT, STATE_BODY_LIMIT);
    if (!fetched) {
        bool too_large = fetched.error().kind == ErrorKind::BodyTooLarge;
        state.reader.fit(0);
        set_tray_line(registry, state.last_line,
                      std::string(too_large ? TRAY_STATE_TOO_LARGE : TRAY_NO_CONNECTION));
        return 0;
    }
    std::string body = std::move(fetched).value();
    std::size_t size = body.size();
    Result<PanelState> reading = state.reader.read(body);
    std::string().swap(body);
    state.reader.fit(size);
    if (!reading) {
        set_tray_line(registry, state.last_line, std::string(TRAY_UNREADABLE_STATE));
        log::log_line("estado ilegible: " + reading.error().message);
        return size;
    }
    set_tray_line(registry, state.last_line, summary_line(count_uploads(*reading)));

    UploadNoticeCycle notices =
        upload_notice_cycle(std::move(state.reference), *reading,
                            deps.now ? deps.now() : std::chrono::steady_clock::time_point{});
    state.reference = std::move(notices.reference);
    for (const Notice& notice : notices.notices) {
        deliver(registry.backend(), notice);
    }

    // An error that has only just been set (a page of the panel that did not load while the
    // panel itself answers) is not reopened at once, before its view has even been shown.
    if (registry.registered_boot_state().status().phase == BootPhase::Error && state.error_stood) {
        log::log_line(RECOVERY_LINE);
        open_panel(registry);
    }
    return size;
}

} // namespace

void run_poller_cycle(Registry& registry, PollerState& state, const PollerDeps& deps) {
    bool in_error = registry.registered_boot_state().status().phase == BootPhase::Error;
    if (const url::Url* panel = registry.registered_boot_state().panel_address.url()) {
        // The document, its parse and its records are gone once this returns.
        if (std::size_t size = read_panel_state(registry, *panel, state, deps);
            size > 0 && deps.release_memory) {
            deps.release_memory(size);
        }
    }
    BootState& boot_state = registry.registered_boot_state();
    if (deps.version_check && boot_state.panel_address.valid() &&
        boot_state.status().phase == BootPhase::Ready) {
        deps.version_check(registry);
    }
    state.error_stood = in_error;
}

} // namespace tramil
