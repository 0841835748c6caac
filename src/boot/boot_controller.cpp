/*
 * Runs open attempts across two threads: window work goes to the main thread, while probing and
 * pausing stay on a worker so that the interface never waits for the panel. open_panel takes a
 * number from the shared open_attempts counter, prepares the window and starts the worker, which
 * compares its number with the counter before it reports a phase or moves the window.
 * reload_or_reopen follows the same split and falls back to open_panel.
 */
#include "boot/boot_controller.hpp"

#include "base/fault.hpp"
#include "base/thread.hpp"
#include "boot/opening_sequence.hpp"
#include "boot/page_recovery.hpp"
#include "desktop/main_thread.hpp"
#include "panel/installation_record.hpp"
#include "panel/launchd.hpp"
#include "panel/panel_probe.hpp"
#include "platform/tools.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"

#include <chrono>
#include <system_error>
#include <thread>

namespace tramil {
namespace {

// Sends the main window to the panel at `url`, unless it is there already, once the boot page
// it is on has committed.
void navigate_main_window(Registry& registry, std::string url) {
    // The closure owns its copy of the address because it may run after this call has returned.
    // The window is looked up when the closure runs, since it may be gone by then.
    auto navigate = [&registry, url = std::move(url)] {
        desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW);
        if (window != nullptr) {
            show_panel(registry.registered_boot_state(), *window, url);
        }
    };
    if (on_main_thread()) {
        navigate();
    } else {
        registry.backend().post(std::move(navigate));
    }
}

void run_boot_worker(Registry& registry, url::Url panel, std::uint64_t attempt,
                     bool panel_is_default, std::optional<EarlyProbe> early) {
    // The steps below capture this function's locals by reference, which holds because
    // run_opening_sequence calls them before it returns.
    BootState& boot_state = registry.registered_boot_state();
    std::string label = service_label();
    // Each pause counts from the answer of the probe before it, so the first one counts from
    // the early probe's answer, which came while the window was being built.
    std::chrono::steady_clock::time_point answered_at;
    OpeningSteps steps{
        [&] {
            if (early) {
                // Nothing when the probe faulted: the attempt then probes by itself.
                std::optional<ProbeAnswer> answer = early_answer(*early);
                // The early answer serves one probe only; with it dropped, every later probe in
                // this attempt asks the panel itself.
                early.reset();
                if (answer) {
                    answered_at = answer->at;
                    return answer->result;
                }
            }
            Result<void> result = probe_panel(panel);
            answered_at = std::chrono::steady_clock::now();
            return result;
        },
        [&] { return kickstart_agent(label, tools::tool_path(tools::Tool::Launchctl)); },
        [&](std::chrono::milliseconds pause) {
            // Waits until a point in time, not for a length of time: if the early probe answered
            // 200 ms before this step, a 250 ms pause sleeps only the remaining 50 ms, and one
            // already over does not sleep at all.
            std::this_thread::sleep_until(answered_at + pause);
        },
        // Once per error series, and never for a panel whose page was lost: that one runs.
        [&boot_state] { return boot_state.series.claim_launchd(); },
    };
    auto on_starting = [&] {
        if (boot_state.open_attempts.load() == attempt) {
            set_phase(boot_state, BootPhase::Starting, std::nullopt, attempt);
        }
    };
    Result<void> opened = run_opening_sequence(label, panel_is_default, on_starting, steps);
    // If attempt 3 starts while attempt 2 is still probing, the counter reads 3 here and worker 2
    // leaves without touching the phase or the window, whatever its probes found.
    if (boot_state.open_attempts.load() != attempt) {
        return; // a newer attempt owns the window now
    }
    if (!opened) {
        set_phase(boot_state, BootPhase::Error, std::move(opened).error().message, attempt);
        return;
    }
    set_phase(boot_state, BootPhase::Ready, std::nullopt, attempt);
    navigate_main_window(registry, panel.href());
}

} // namespace

void open_panel(Registry& registry) {
    BootState& boot_state = registry.registered_boot_state();
    desktop::Backend& backend = registry.backend();
    // fetch_add returns the value before the addition, so the 1 gives this attempt its own number:
    // a counter at 2 becomes 3 and the attempt is 3. From this line on, older workers find their
    // number outdated.
    std::uint64_t attempt = boot_state.open_attempts.fetch_add(1) + 1;
    const url::Url* panel = boot_state.panel_address.url();
    std::optional<EarlyProbe> early;
    if (panel != nullptr) {
        early = registry.take_early_probe(panel->href());
    }
    std::optional<bool> has_window = run_on_main_and_wait(backend, [&backend, &boot_state] {
        desktop::Window* window = backend.window(desktop::MAIN_WINDOW);
        if (window == nullptr) {
            return false;
        }
        boot_state.panel_waiting.clear(); // an older attempt's
        // A window already on the boot page is left as it is; one elsewhere, or whose address does
        // not parse, is sent there.
        auto current = url::parse(window->current_url());
        if (!current || !same_origin(*current, boot_state.boot_page)) {
            show_boot_page(boot_state, *window);
        }
        return true;
    });
    // An empty result, when the main thread gave no answer, counts as no window. The attempt ends
    // without setting a phase, but its number still outdates the older ones.
    if (!has_window.value_or(false)) {
        return;
    }
    if (panel == nullptr) {
        set_phase(boot_state, BootPhase::Error, *boot_state.panel_address.message(), attempt);
        return;
    }
    // Set before the thread starts; afterwards it could overwrite a phase the worker had already
    // reported.
    set_phase(boot_state, BootPhase::Waiting, std::nullopt, attempt);
    start_thread("tramil-boot",
                 [&registry, panel = *panel, attempt, is_default = boot_state.panel_is_default,
                  early = std::move(early)] {
                     run_boot_worker(registry, panel, attempt, is_default, early);
                 });
}

desktop::Window* panel_window(Registry& registry) {
    BootState& boot_state = registry.registered_boot_state();
    const url::Url* panel = boot_state.panel_address.url();
    desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW);
    if (panel == nullptr || window == nullptr) {
        return nullptr;
    }
    // Compares origins and not whole addresses, so any page within the panel counts. An address
    // that does not parse gives null.
    auto current = url::parse(window->current_url());
    return current && same_origin(*current, *panel) ? window : nullptr;
}

void reload_or_reopen(Registry& registry) {
    BootState& boot_state = registry.registered_boot_state();
    desktop::Backend& backend = registry.backend();
    bool shows_panel = run_on_main_and_wait(backend, [&] {
                           return panel_window(registry) != nullptr;
                       }).value_or(false);
    // shows_panel is tested first: it is true only when the panel has an address, which makes the
    // dereference valid. The probe blocks, so it runs on the calling thread.
    if (shows_panel && probe_panel(*boot_state.panel_address.url()).ok()) {
        backend.post([&registry] {
            // Asked again because the window may have left the panel during the probe; in that
            // case nothing is reloaded.
            if (desktop::Window* window = panel_window(registry)) {
                window->reload();
            }
        });
        return;
    }
    open_panel(registry);
}

} // namespace tramil
