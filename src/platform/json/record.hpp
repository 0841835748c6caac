// Reading a record that is written either as an object or positionally, as an array.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <simdjson.h>
#include <span>
#include <string_view>
#include <vector>

namespace tramil::json {

// Hands each field of the record `value` to `take(field index, field value)`:
// - an object: the members named in `names` (others are ignored; a name given twice refuses
//   the record);
// - an array: exactly names.size() elements, in field order.
// Returns which fields were present, or nothing when `take` refused one or `value` is neither.
std::optional<std::vector<bool>>
read_record(simdjson::dom::element value, std::span<const std::string_view> names,
            const std::function<bool(std::size_t, simdjson::dom::element)>& take);

} // namespace tramil::json
