/*
 * Carries out one page check: it gathers the server's record and the page's identity, lets
 * judge_page decide, then logs and reloads as the verdict says. Each question to the window goes
 * to another thread and is waited for, while the reload is only posted. The window can change
 * between these trips, so it is looked up afresh in each. The same VersionCheckState has to be
 * passed to successive checks, or the reload counts and the last message would start over.
 */
#include "status/version_check_cycle.hpp"

#include "base/log.hpp"
#include "boot/boot_controller.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/page_evaluation.hpp"
#include "shared/registry.hpp"
#include "status/tray_version.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tramil {
namespace {

// A reload would take a page dialog from the user: it holds the reload like the page's own hold.
constexpr std::string_view DIALOG_HOLD = "la página espera respuesta en un diálogo";

void reload_panel_page(Registry& registry) {
    // By the time this runs the verdict may be out of date, so a dialog opened in between still
    // cancels the reload.
    registry.backend().post([&registry] {
        desktop::Window* window = panel_window(registry);
        if (window != nullptr && !window->has_open_dialog()) {
            window->reload();
        }
    });
}

// No answer counts as no dialog, the opposite choice to window_loading; reload_panel_page looks
// for a dialog once more before it acts.
bool dialog_open(Registry& registry) {
    return run_on_main_and_wait(registry.backend(),
                                [&registry] {
                                    desktop::Window* window = panel_window(registry);
                                    return window != nullptr && window->has_open_dialog();
                                })
        .value_or(false);
}

// The page that would answer is on its way out; a main thread that does not answer counts as
// loading too.
bool window_loading(Registry& registry) {
    return run_on_main_and_wait(registry.backend(),
                                [&registry] {
                                    desktop::Window* window =
                                        registry.backend().window(desktop::MAIN_WINDOW);
                                    return window != nullptr && window->is_loading();
                                })
        .value_or(true);
}

std::optional<PageIdentity> ask_page(Registry& registry, std::string_view script) {
    std::optional<std::string> answer = evaluate_in_window(
        registry.backend(), [&registry] { return panel_window(registry); }, std::string(script),
        ANSWER_DEADLINE);
    if (!answer) {
        return std::nullopt;
    }
    return parse_page_identity(*answer);
}

} // namespace

void run_version_check(Registry& registry, VersionCheckState& state, const FetchPanelText& fetch,
                       const VersionNow& now) {
    BootState* boot_state = registry.boot_state();
    if (boot_state == nullptr) {
        return;
    }
    const url::Url* panel = boot_state->panel_address.url();
    // window_loading comes last because it waits for the main thread; the two tests before it
    // spare that wait when there is nothing to check.
    if (panel == nullptr || boot_state->status().phase != BootPhase::Ready ||
        window_loading(registry)) {
        return;
    }

    std::optional<Served> served;
    // A failed fetch does not end the check: served stays empty, the tray still gets the page's
    // version, and judge_page returns an empty verdict.
    if (Result<std::string> text =
            fetch(*panel, VERSION_PATH, VERSION_FETCH_LIMIT, RECORD_BODY_LIMIT)) {
        served = parse_served(*text);
    }

    std::optional<PageIdentity> page = ask_page(registry, IDENTITY_SCRIPT);
    // Only a stale page's hold decides anything; the decision is then taken on the whole health
    // answer, asked afresh.
    if (page && hold_matters(*page, served)) {
        // This answer replaces the first one whole; if it does not come, the check ends before the
        // tray or the remembered state is touched.
        page = ask_page(registry, HEALTH_SCRIPT);
    }
    if (!page) {
        return;
    }
    std::optional<url::Url> href = url::parse(page->href);
    // The window may show a page of another origin; its version must not reach the tray, nor its
    // identity cause a reload.
    if (!href || !same_origin(*href, *panel)) {
        return;
    }

    set_tray_version(registry, tray_version_text(page->version));
    if (dialog_open(registry)) {
        // Set after the last ask_page, which would overwrite it, and before judge_page, which
        // reads it.
        page->hold = std::string(DIALOG_HOLD);
    }

    // The number of lost loads is read before the reload is asked for. judge_page keeps it with
    // the reload: if 4 was kept and a later check passes 5, that reload is taken off the count.
    VersionVerdict verdict =
        judge_page(state, *page, served, {now(), boot_state->series.lost_ever()});
    if (verdict.log_line) {
        log::log_line(*verdict.log_line);
    }
    if (verdict.reload) {
        reload_panel_page(registry);
    }
}

std::function<void(Registry&)> make_version_check(FetchPanelText fetch, VersionNow now) {
    // std::function can be copied; through the shared pointer the copies work on one state instead
    // of each counting reloads by itself.
    auto state = std::make_shared<VersionCheckState>();
    return [state, fetch = std::move(fetch), now = std::move(now)](Registry& registry) {
        run_version_check(registry, *state, fetch, now);
    };
}

} // namespace tramil
