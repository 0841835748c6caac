#include "status/notices/upload_notifier.hpp"

#include "status/notices/collect_notices.hpp"
#include "status/notices/fold_notices.hpp"

#include <iterator>
#include <utility>

namespace tramil {

UploadNoticeCycle upload_notice_cycle(std::optional<UploadSnapshot> reference,
                                      const PanelState& state) {
    SnapshotEntries fresh = snapshot_entries(state);
    if (!reference) {
        return {{},
                UploadSnapshot(std::make_move_iterator(fresh.begin()),
                               std::make_move_iterator(fresh.end()))};
    }
    std::vector<Notice> notices = fold_notices(collect_notices(*reference, fresh));
    merge_snapshot(*reference, std::move(fresh));
    return {std::move(notices), std::move(*reference)};
}

} // namespace tramil
