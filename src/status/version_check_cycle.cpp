#include "status/version_check_cycle.hpp"

#include "base/log.hpp"
#include "boot/boot_controller.hpp"
#include "desktop/page_evaluation.hpp"
#include "session/shell_state.hpp"
#include "status/tray_version.hpp"

#include <memory>

namespace tramil {
namespace {

void reload_panel_page(Application& application) {
    application.app().post([&application] {
        if (desktop::Window* window = panel_window(application)) {
            window->reload();
        }
    });
}

} // namespace

void run_version_check(Application& application, VersionCheckState& state,
                       const FetchPanelText& fetch) {
    Shell* shell = application.shell();
    if (shell == nullptr) {
        return;
    }
    const url::Url* panel = shell->panel_address.url();
    if (panel == nullptr || shell->status().phase != BootPhase::Ready) {
        return;
    }

    std::optional<Served> served;
    if (PanelText text = fetch(*panel, VERSION_PATH, VERSION_FETCH_LIMIT, RECORD_BODY_LIMIT)) {
        served = parse_served(*text.body);
    }

    std::optional<std::string> answer = evaluate_in_window(
        application.app(), [&application] { return panel_window(application); },
        std::string(HEALTH_SCRIPT), ANSWER_DEADLINE);
    if (!answer) {
        return;
    }
    std::optional<PageIdentity> page = parse_page_identity(*answer);
    if (!page) {
        return;
    }
    std::optional<url::Url> href = url::parse(page->href);
    if (!href || !same_origin(*href, *panel)) {
        return;
    }

    set_tray_version(application, tray_version_text(page->version));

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
