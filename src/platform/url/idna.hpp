// Domain to ASCII: UTS #46 processing with the options the URL Standard uses (non-transitional;
// no STD3 rules, hyphen checks or DNS length limits; bidi and joiner checks on).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil::url::detail {

// `domain` is valid UTF-8. The ASCII form, or nothing when the domain is not valid.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// True when `domain` (ASCII form; A-labels are decoded) has right-to-left labels and some label
// breaks the bidi rule of RFC 5893.
bool breaks_bidi_rule(std::string_view domain);

} // namespace tramil::url::detail
