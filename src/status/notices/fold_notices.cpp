/*
 * Counts the failures, takes the rest as successes, and writes both counts into one Spanish
 * sentence; a single failure is enough to change the title and set the failure flag.
 */
#include "status/notices/fold_notices.hpp"

#include <algorithm>
#include <string>

namespace tramil {

std::vector<Notice> fold_notices(std::vector<Notice> notices) {
    if (notices.size() < FOLD_FROM) {
        return notices;
    }
    auto failures = static_cast<std::size_t>(
        std::count_if(notices.begin(), notices.end(), [](const Notice& n) { return n.failure; }));
    std::size_t successes = notices.size() - failures;
    std::string body;
    if (successes > 0) {
        body = std::to_string(successes) +
               (successes == 1 ? " subida terminada" : " subidas terminadas");
    }
    if (failures > 0) {
        if (!body.empty()) {
            body += " y ";
        }
        body += std::to_string(failures) + (failures == 1 ? " fallida" : " fallidas");
    }
    // FOLD_FROM is above zero, so at least one count stands before this full stop; four failures
    // alone give "4 fallidas. Mira el panel."
    body += ". Mira el panel.";
    std::string title(failures == 0 ? TITLE_FOLDED_SUCCESSES : TITLE_FOLDED_WITH_FAILURES);
    return {Notice{std::move(title), std::move(body), failures > 0}};
}

} // namespace tramil
