// Whether the panel answers: one GET of its root with a fresh client and a 3-second limit.
#pragma once

#include "platform/http/http.hpp"
#include "platform/url/url.hpp"

#include <chrono>
#include <string>

namespace tramil {

inline constexpr std::chrono::milliseconds PROBE_TIMEOUT{3000};

// The Spanish sentence for a request to the panel shown as `shown` that failed with `kind`.
std::string failure_reason(const std::string& shown, ErrorKind kind);

// A success when the panel answers with a 2xx status; otherwise an error of the exchange's kind
// (HttpStatus for another status) whose message is the Spanish sentence that says why it does
// not. `address` is the valid, normalized panel address. Blocking. The HTTP client's own
// description of a failure goes to the log, not into the sentence.
Result<void> probe_panel(const url::Url& address);

} // namespace tramil
