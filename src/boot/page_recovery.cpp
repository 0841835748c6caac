/*
 * Moves the window between the boot page and the panel as pages load, fail or lose their web
 * process. show_boot_page, show_panel and note_loaded_page share boot_page_loaded and
 * panel_waiting: a panel address that arrives while the boot page is still loading is kept, then
 * used once that page has loaded. recover_from_failed_load counts losses in the error series and
 * raises the commit limit, and note_committed_page brings it back down. Losses that cannot be
 * mended by loading again end in show_error_view.
 */
#include "boot/page_recovery.hpp"

#include "base/log.hpp"
#include "panel/panel_address.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"

#include <algorithm>

namespace tramil {
namespace {

// Sends the window to the boot page with `reason` in its error view. A new attempt number makes
// every attempt still running harmless: none of them sends the window anywhere now.
void show_error_view(Registry& registry, std::string reason) {
    BootState& boot_state = registry.registered_boot_state();
    std::uint64_t attempt = boot_state.open_attempts.fetch_add(1) + 1;
    // Without this, the boot page asked for below would, once loaded, send the window on to a kept
    // panel address and hide the error.
    boot_state.panel_waiting.clear();
    if (desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW)) {
        show_boot_page(boot_state, *window);
    }
    set_phase(boot_state, BootPhase::Error, std::move(reason), attempt);
}

// Whole seconds, as the lines and the error view say them.
std::string seconds_text(std::chrono::milliseconds limit) {
    // A failure that carries no positive limit is described with the default one, so the text says
    // 10 s and not 0 s.
    if (limit.count() <= 0) {
        limit = PANEL_COMMIT_LIMIT;
    }
    return std::to_string(std::chrono::round<std::chrono::seconds>(limit).count());
}

bool is_panel_page(const BootState& boot_state, const url::Url& page) {
    const url::Url* panel = boot_state.panel_address.url();
    return panel != nullptr && same_origin(page, *panel);
}

} // namespace

std::chrono::milliseconds commit_limit_after(unsigned lost) {
    std::chrono::milliseconds limit = PANEL_COMMIT_LIMIT;
    // Stops doubling at the maximum, so a large count can neither loop for long nor overflow. The
    // min below matters only if the constants change: a start of 15 s would go 30, 60 and be cut
    // to 40.
    for (unsigned i = 0; i < lost && limit < MAX_COMMIT_LIMIT; ++i) {
        limit *= 2;
    }
    return std::min<std::chrono::milliseconds>(limit, MAX_COMMIT_LIMIT);
}

bool WebProcessEnds::note(Clock::time_point now) {
    // Times are added in order, so the oldest is at the front and the loop can stop at the first
    // recent one. Ends at 0, 20 and 59 s give three and true; at 0, 20 and 60 s the first is
    // exactly a span old, is dropped, and the answer is false. The list is not emptied on true, so
    // another end soon after gives true again.
    while (!ends_.empty() && now - ends_.front() >= WEB_PROCESS_ENDS_SPAN) {
        ends_.pop_front();
    }
    ends_.push_back(now);
    return ends_.size() >= WEB_PROCESS_ENDS_TO_GIVE_UP;
}

std::string web_process_end_text(desktop::WebProcessEnd end) {
    switch (end) {
    case desktop::WebProcessEnd::Crashed:
        return "se cerró de golpe";
    case desktop::WebProcessEnd::OutOfMemory:
        return "se quedó sin memoria";
    case desktop::WebProcessEnd::Ended:
        return "lo cerró la app";
    }
    // Reached only by a value outside the named cases, which is described as a crash.
    return "se cerró de golpe";
}

std::string lost_load_reason(const desktop::LoadFailure& failure, const std::string& address) {
    if (failure.kind == desktop::LoadFailure::Kind::NotCommitted) {
        return "El panel responde en " + address + ", pero su página no llegó en " +
               seconds_text(failure.limit) + " s.";
    }
    if (failure.kind == desktop::LoadFailure::Kind::HttpError) {
        return "El panel responde en " + address + ", pero su página da error (HTTP " +
               std::to_string(failure.status) + ").";
    }
    return "El panel responde en " + address + ", pero su página no se pudo cargar.";
}

void recover_from_failed_load(Registry& registry, const std::string& url,
                              const desktop::LoadFailure& failure) {
    BootState& boot_state = registry.registered_boot_state();
    const url::Url* panel = boot_state.panel_address.url();
    std::optional<url::Url> lost = url::parse(url);
    // Handled before the panel's case and outside the error series: a late boot page neither
    // raises the commit limit nor changes the phase.
    if (lost && same_origin(*lost, boot_state.boot_page) &&
        failure.kind == desktop::LoadFailure::Kind::NotCommitted) {
        // The application's own page never fails to load; one that did not come is asked for
        // again.
        log::log_line("página: la pantalla de carga no llegó en " + seconds_text(failure.limit) +
                      " s; se pide otra vez");
        if (desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW)) {
            show_boot_page(boot_state, *window);
        }
        return;
    }
    if (panel == nullptr || !lost || !is_panel_page(boot_state, *lost)) {
        return; // nothing else loads at the top level
    }
    if (failure.kind == desktop::LoadFailure::Kind::NotCommitted) {
        log::log_line("página: " + log::bounded_value(url) + " no llegó en " +
                      seconds_text(failure.limit) + " s; se deja de esperar");
    } else if (failure.kind == desktop::LoadFailure::Kind::HttpError) {
        log::log_line("página: " + log::bounded_value(url) + " dio error (HTTP " +
                      std::to_string(failure.status) + ")");
    } else {
        log::log_line("página: no se pudo cargar " + log::bounded_value(url) + ": " +
                      log::bounded_value(failure.detail));
    }
    // Counted before the limit is worked out, so that this loss is included: with one loss in the
    // series the next loads get 20 s, with two 40 s.
    boot_state.series.load_lost();
    std::chrono::milliseconds limit = commit_limit_after(boot_state.series.lost_in_series());
    if (desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW)) {
        window->set_commit_limit(limit);
    }
    show_error_view(registry, lost_load_reason(failure, address_text(boot_state.panel_address)));
}

void show_boot_page(BootState& boot_state, desktop::Window& window) {
    // Cleared before navigating, so that show_panel sees the boot page as still on its way until
    // note_loaded_page sets the flag again.
    boot_state.boot_page_loaded = false;
    window.navigate(boot_state.boot_page.href());
}

void show_panel(BootState& boot_state, desktop::Window& window, const std::string& url) {
    std::optional<url::Url> current = url::parse(window.current_url());
    // Both tests are needed: the flag alone may be false while the window is at another origin,
    // where no boot page load would come to pick up the kept address.
    if (!boot_state.boot_page_loaded && current && same_origin(*current, boot_state.boot_page)) {
        boot_state.panel_waiting = url;
        return;
    }
    boot_state.panel_waiting.clear();
    // Navigating to the address already shown would load the page again and lose its state.
    if (window.current_url() != url) {
        window.navigate(url);
    }
}

void note_loaded_page(Registry& registry, const std::string& url) {
    BootState& boot_state = registry.registered_boot_state();
    std::optional<url::Url> page = url::parse(url);
    if (page && same_origin(*page, boot_state.boot_page)) {
        boot_state.boot_page_loaded = true;
        if (!boot_state.panel_waiting.empty()) {
            // After the load's own handlers: a load started from inside them would be named by
            // the ones that follow.
            registry.backend().post([&registry, waiting = std::move(boot_state.panel_waiting)] {
                // Everything is looked up again when the task runs, and show_panel decides afresh,
                // since the window may have been sent elsewhere in between.
                BootState& state = registry.registered_boot_state();
                if (desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW)) {
                    show_panel(state, *window, waiting);
                }
            });
            // A moved-from string has no guaranteed content; clearing it makes sure the next boot
            // page load finds nothing waiting.
            boot_state.panel_waiting.clear();
        }
    }
}

void note_committed_page(Registry& registry, const std::string& url) {
    BootState& boot_state = registry.registered_boot_state();
    std::optional<url::Url> page = url::parse(url);
    if (!page || !is_panel_page(boot_state, *page)) {
        return;
    }
    // Read before panel_shown tells the series that a page came. With no loss the limit was not
    // raised, so the window is left alone.
    if (boot_state.series.lost_in_series() > 0) {
        if (desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW)) {
            window->set_commit_limit(PANEL_COMMIT_LIMIT);
        }
    }
    boot_state.series.panel_shown();
}

void recover_from_web_process_end(Registry& registry, WebProcessEnds& ends,
                                  desktop::WebProcessEnd end,
                                  WebProcessEnds::Clock::time_point now) {
    std::string why = web_process_end_text(end);
    // note records the end as well as judging it, so it must run exactly once for each end.
    if (ends.note(now)) {
        log::log_line("página: el proceso web terminó (" + why + "), " +
                      std::to_string(WEB_PROCESS_ENDS_TO_GIVE_UP) +
                      " veces en un minuto; se vuelve a la pantalla de carga");
        show_error_view(registry, "La página del panel se cerró " +
                                      std::to_string(WEB_PROCESS_ENDS_TO_GIVE_UP) +
                                      " veces en un minuto (" + why + ").");
        return;
    }
    log::log_line("página: el proceso web terminó (" + why + "); se recarga");
    desktop::Window* window = registry.backend().window(desktop::MAIN_WINDOW);
    if (window == nullptr) {
        return;
    }
    // With no address there is nothing to reload, so the window starts from the boot page.
    if (window->current_url().empty()) {
        show_boot_page(registry.registered_boot_state(), *window);
    } else {
        window->reload();
    }
}

} // namespace tramil
