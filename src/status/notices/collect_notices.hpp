// The notices one state document gives against what was known before it.
#pragma once

#include "status/notices/notice.hpp"
#include "status/notices/upload_snapshot.hpp"

#include <vector>

namespace tramil {

// One notice per upload whose state changed into a failure or, from a state still on its way,
// into a success that nobody has seen yet; in key order. Uploads that `reference` does not know
// are never reported.
std::vector<Notice> collect_notices(const UploadSnapshot& reference, const SnapshotEntries& fresh);

} // namespace tramil
