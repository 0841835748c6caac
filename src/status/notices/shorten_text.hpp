// Texts squeezed for a notification: white space collapsed and a length limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tramil {

// True when `text` holds nothing but Unicode white space.
bool is_blank(std::string_view text);

// Collapses every run of Unicode white space to one space and trims both ends; then, if more than
// `limit` scalar values remain, keeps the first `limit` (without trailing white space) followed by
// "…". A malformed byte counts as one character and is kept as it is.
std::string shorten_text(std::string_view text, std::size_t limit);

} // namespace tramil
