// Many notices of one cycle become one summary notice.
#pragma once

#include "status/notices/notice.hpp"

#include <cstddef>
#include <vector>

namespace tramil {

// From this many notices in one cycle on, they are folded into one.
inline constexpr std::size_t FOLD_FROM = 4;

// The notices as they are when fewer than FOLD_FROM; otherwise one notice that counts the
// successes and failures ("2 subidas terminadas y 1 fallida. Mira el panel.").
std::vector<Notice> fold_notices(std::vector<Notice> notices);

} // namespace tramil
