// Small UTF-8 helpers: validation, decoding one scalar value, and Unicode white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tramil::text {

bool is_valid_utf8(std::string_view bytes);

// Decodes the scalar value at `pos` of valid UTF-8 and advances `pos` past it; nothing (and `pos`
// unchanged) when the bytes there are not a well-formed sequence.
std::optional<char32_t> decode_utf8(std::string_view bytes, std::size_t& pos);

// `bytes` with every ill-formed sequence replaced by U+FFFD (one per maximal ill-formed subpart,
// as the Unicode standard recommends).
std::string to_valid_utf8(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `bytes` (valid UTF-8) without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view bytes);

} // namespace tramil::text
