// Whether the panel answers: one GET of its root with a fresh client and a 3-second limit.
#pragma once

#include "platform/url/url.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace tramil {

inline constexpr std::chrono::milliseconds PROBE_TIMEOUT{3000};

// Nothing when the panel answers with a 2xx status; otherwise the Spanish sentence that says why
// it does not. `address` is the valid, normalized panel address. Blocking.
std::optional<std::string> probe_panel(const url::Url& address);

} // namespace tramil
