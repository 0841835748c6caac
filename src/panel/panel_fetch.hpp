// Reading one of the panel's endpoints as text: a GET of a path relative to the panel address,
// with a fresh client and a limit on the whole exchange.
#pragma once

#include "platform/url/url.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tramil {

// The body of a 2xx answer, or the description of why there is none.
struct PanelText {
    std::optional<std::string> body;
    std::string error;

    explicit operator bool() const { return body.has_value(); }
};

// Resolves `relative` against `address` as a URL reference ("api/state" below the root gives
// "/api/state") and GETs it. Redirects are answers like any other status: only 200 to 299 with
// a body that is valid UTF-8 give the text; any other status gives "HTTP {}". Blocking.
PanelText fetch_panel_text(const url::Url& address, std::string_view relative,
                           std::chrono::milliseconds limit);

} // namespace tramil
