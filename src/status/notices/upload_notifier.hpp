// One cycle of the upload notifier, without the delivery: what to show for a freshly read state
// document and what to remember for the next one.
#pragma once

#include "panel/state/panel_state.hpp"
#include "status/notices/notice.hpp"
#include "status/notices/upload_snapshot.hpp"

#include <chrono>
#include <optional>
#include <vector>

namespace tramil {

struct UploadNoticeCycle {
    std::vector<Notice> notices; // to deliver, in this order
    UploadSnapshot reference;    // the reference for the next cycle
};

// An upload that no document has had for this long is forgotten: should it come back, it is
// new, and its first sight is no notice.
inline constexpr std::chrono::hours UPLOAD_MEMORY{24};

// Without a reference (the first readable document) nothing is reported and the document's
// snapshot becomes the reference. Otherwise the notices are computed against the reference as it
// stood, folded, and the document's snapshot is then merged into it; the uploads of the document
// are noted as sighted at `now`, and those not sighted for more than UPLOAD_MEMORY are dropped.
// Pass the reference by move; it comes back in the result.
UploadNoticeCycle upload_notice_cycle(std::optional<UploadSnapshot> reference,
                                      const PanelState& state,
                                      std::chrono::steady_clock::time_point now = {});

} // namespace tramil
