/*
 * Compares the caller's origin with the panel's; a missing panel URL, a missing or unparsable
 * caller URL and a different origin all end in the same rejection.
 */
#include "commands/caller_check.hpp"

#include "platform/url/url.hpp"

namespace tramil {

Result<void> check_panel_caller(const PanelAddress& panel,
                                std::optional<std::string_view> caller_url) {
    const url::Url* panel_url = panel.url();
    if (panel_url != nullptr && caller_url) {
        std::optional<url::Url> caller = url::parse(*caller_url);
        if (caller && same_origin(*caller, *panel_url)) {
            return {};
        }
    }
    return rejection(std::string(PANEL_ONLY_MESSAGE));
}

} // namespace tramil
