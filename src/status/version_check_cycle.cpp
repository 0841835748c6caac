#include "status/version_check_cycle.hpp"

#include "base/log.hpp"
#include "boot/boot_controller.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/page_evaluation.hpp"
#include "shared/shell_state.hpp"
#include "status/tray_version.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tramil {
namespace {

// A reload would take a page dialog from the user: it holds the reload like the page's own hold.
constexpr std::string_view DIALOG_HOLD = "la página espera respuesta en un diálogo";

void reload_panel_page(Application& application) {
    application.app().post([&application] {
        desktop::Window* window = panel_window(application);
        if (window != nullptr && !window->has_open_dialog()) {
            window->reload();
        }
    });
}

bool dialog_open(Application& application) {
    return run_on_main_and_wait(application.app(),
                                [&application] {
                                    desktop::Window* window = panel_window(application);
                                    return window != nullptr && window->has_open_dialog();
                                })
        .value_or(false);
}

std::optional<PageIdentity> ask_page(Application& application, std::string_view script) {
    std::optional<std::string> answer = evaluate_in_window(
        application.app(), [&application] { return panel_window(application); },
        std::string(script), ANSWER_DEADLINE);
    if (!answer) {
        return std::nullopt;
    }
    return parse_page_identity(*answer);
}

} // namespace

void run_version_check(Application& application, VersionCheckState& state,
                       const FetchPanelText& fetch) {
    BootState* boot_state = application.boot_state();
    if (boot_state == nullptr) {
        return;
    }
    const url::Url* panel = boot_state->panel_address.url();
    if (panel == nullptr || boot_state->status().phase != BootPhase::Ready) {
        return;
    }

    std::optional<Served> served;
    if (Result<std::string> text =
            fetch(*panel, VERSION_PATH, VERSION_FETCH_LIMIT, RECORD_BODY_LIMIT)) {
        served = parse_served(*text);
    }

    std::optional<PageIdentity> page = ask_page(application, IDENTITY_SCRIPT);
    // Only a stale page's hold decides anything; the decision is then taken on the whole health
    // answer, asked afresh.
    if (page && hold_matters(*page, served)) {
        page = ask_page(application, HEALTH_SCRIPT);
    }
    if (!page) {
        return;
    }
    std::optional<url::Url> href = url::parse(page->href);
    if (!href || !same_origin(*href, *panel)) {
        return;
    }

    set_tray_version(application, tray_version_text(page->version));
    if (dialog_open(application)) {
        page->hold = std::string(DIALOG_HOLD);
    }

    VersionVerdict verdict = judge_page(state, *page, served);
    if (verdict.log_line) {
        log::log_line(*verdict.log_line);
    }
    if (verdict.reload) {
        reload_panel_page(application);
    }
}

std::function<void(Application&)> make_version_check(FetchPanelText fetch) {
    auto state = std::make_shared<VersionCheckState>();
    return [state, fetch = std::move(fetch)](Application& application) {
        run_version_check(application, *state, fetch);
    };
}

} // namespace tramil
