// The percent-encode sets of the URL Standard, UTF-8 percent-encoding and percent-decoding.
#pragma once

#include <string>
#include <string_view>

namespace tramil::url::detail {

enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
};

bool in_encode_set(char32_t c, EncodeSet set);

// Appends `c` as UTF-8, each byte of it in `set` written as "%XX".
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);
void append_percent_encoded(std::u32string& out, char32_t c, EncodeSet set);
std::string percent_encode(std::u32string_view input, EncodeSet set);

// Bytes of `input` with each "%XX" (two hex digits) replaced by that byte.
std::string percent_decode(std::string_view input);

} // namespace tramil::url::detail
