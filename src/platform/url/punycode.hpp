// Punycode (RFC 3492) for IDNA labels, without the length limits of DNS: any label length, in
// O(n log n) time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil::url::detail {

// The encoded label without the "xn--" prefix; nothing on arithmetic overflow.
std::optional<std::string> punycode_encode(std::u32string_view label);

// Decodes the part after "xn--"; nothing when it is not valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

} // namespace tramil::url::detail
