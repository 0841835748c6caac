/*
 * Weighs one upload's old view against its new one and gives at most one notice: failures are
 * checked first, and whatever is left must be a success that follows from an unfinished or failed
 * state.
 */
#include "status/notices/change_notice.hpp"

#include "panel/state/state_words.hpp"

namespace tramil {
namespace {

bool is_failure(std::string_view state) {
    return state == state_word::FAILED || state == state_word::MISPOSTED;
}

// Earlier states from which a success is news.
bool leads_to_success(std::string_view state) {
    // A scheduled upload that becomes published gives no notice, as scheduling already counted as
    // a success.
    return state == state_word::NONE || state == state_word::QUEUED ||
           state == state_word::UPLOADING || state == state_word::FAILED;
}

} // namespace

std::optional<Notice> change_notice(const UploadKey& key, const UploadView& old_view,
                                    const UploadView& new_view) {
    if (old_view.state == new_view.state) {
        return std::nullopt;
    }
    if (is_failure(new_view.state)) {
        // A change from failed to misposted, or back, gives no second failure notice.
        if (is_failure(old_view.state)) {
            return std::nullopt;
        }
        return Notice{std::string(TITLE_ONE_FAILURE),
                      notice_subject(key, new_view) + ": " + failure_detail(new_view), true};
    }
    auto detail = success_detail(new_view.state, key.network);
    if (!detail || !leads_to_success(old_view.state) || new_view.seen || new_view.manual) {
        return std::nullopt;
    }
    return Notice{std::string(TITLE_ONE_SUCCESS),
                  notice_subject(key, new_view) + ": " + std::string(*detail), false};
}

} // namespace tramil
