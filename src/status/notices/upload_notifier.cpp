#include "status/notices/upload_notifier.hpp"

#include "status/notices/change_notice.hpp"
#include "status/notices/fold_notices.hpp"

#include <compare>
#include <map>
#include <utility>

namespace tramil {
namespace {

// Brings the remembered view of one upload up to the document, noting the notice its change
// gives. The view is copied only when its state changed; otherwise the few fields that may
// have changed are compared where they are.
void update(const UploadKey& key, UploadView& known, const UploadRef& upload,
            std::vector<Notice>& notices) {
    const NetStatus& status = *upload.status;
    if (known.state != status.state) {
        UploadView now = upload.view();
        if (std::optional<Notice> notice = change_notice(key, known, now)) {
            notices.push_back(std::move(*notice));
        }
        known = std::move(now);
        return;
    }
    if (std::string_view name = video_display_name(*upload.video); known.name != name) {
        known.name = name;
    }
    if (known.error != status.error) {
        known.error = status.error;
    }
    known.seen = status.seen;
    known.manual = status.manual;
}

UploadView sighted(UploadView view, std::chrono::steady_clock::time_point now) {
    view.last_sighted = now;
    return view;
}

} // namespace

UploadNoticeCycle upload_notice_cycle(std::optional<UploadSnapshot> reference,
                                      const PanelState& state,
                                      std::chrono::steady_clock::time_point now) {
    std::vector<UploadRef> uploads = upload_refs(state);
    if (!reference) {
        UploadSnapshot first;
        for (const UploadRef& upload : uploads) {
            first.emplace_hint(first.end(), upload.key(), sighted(upload.view(), now));
        }
        return {{}, std::move(first)};
    }
    // Both are in key order: one walk side by side compares, notes and merges. Uploads that the
    // reference does not know are added without a notice; those it alone knows stay.
    std::vector<Notice> notices;
    auto known = reference->begin();
    for (const UploadRef& upload : uploads) {
        auto order = std::strong_ordering::greater;
        while (known != reference->end() && std::is_gt(order = upload <=> known->first)) {
            ++known;
        }
        if (known != reference->end() && std::is_eq(order)) {
            update(known->first, known->second, upload, notices);
            known->second.last_sighted = now;
            ++known;
        } else {
            reference->emplace_hint(known, upload.key(), sighted(upload.view(), now));
        }
    }
    std::erase_if(*reference, [now](const auto& entry) {
        return now - entry.second.last_sighted > UPLOAD_MEMORY;
    });
    return {fold_notices(std::move(notices)), std::move(*reference)};
}

} // namespace tramil
