// The notice, if any, that one upload's change from one document to the next gives.
#pragma once

#include "status/notices/notice.hpp"
#include "status/notices/upload_snapshot.hpp"

#include <optional>

namespace tramil {

// A notice when the upload's state changed into a failure or, from a state still on its way,
// into a success that nobody has seen yet.
std::optional<Notice> change_notice(const UploadKey& key, const UploadView& before,
                                    const UploadView& now);

} // namespace tramil
