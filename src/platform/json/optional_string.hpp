// Reading a JSON value that must be a string or null.
#pragma once

#include <optional>
#include <simdjson.h>
#include <string>

namespace tramil::json {

// A string sets `into`, null empties it; any other kind of value is refused (false) and leaves
// `into` as it was.
inline bool read_optional_string(simdjson::dom::element value, std::optional<std::string>& into) {
    if (value.is_null()) {
        into.reset();
        return true;
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    into = std::string(text);
    return true;
}

} // namespace tramil::json
