/*
 * Reads a JSON text into a Served record, from either an object with named members or an array of
 * four values in fixed order. Both forms pass through take, which checks types, and one bad value
 * rejects the whole document, so a caller never gets a half-filled record.
 */
#include "boot/watchdog/served_version.hpp"

#include <array>
#include <simdjson.h>

namespace tramil {
namespace {

// The order is part of the format: the numbers index FIELD_NAMES and are also the positions in the
// array form, so reordering them changes how arrays are read.
enum Field : std::size_t { Code, Version, Run, Settled, FieldCount };
constexpr std::array<std::string_view, FieldCount> FIELD_NAMES = {"code", "version", "run",
                                                                  "settled"};

// Assigns one member's value; false when its type does not fit the field.
bool take(Field field, simdjson::dom::element value, Served& into) {
    if (field == Code) {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS) {
            return false;
        }
        into.code = std::string(text);
        return true;
    }
    // Null leaves the default in place for every field except the code, which was handled above
    // and must be a string.
    if (value.is_null()) {
        return true;
    }
    if (field == Settled) {
        bool settled = true;
        if (value.get_bool().get(settled) != simdjson::SUCCESS) {
            return false;
        }
        into.settled = settled;
        return true;
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return false;
    }
    (field == Version ? into.version : into.run) = std::string(text);
    return true;
}

} // namespace

std::optional<Served> parse_served(std::string_view document) {
    simdjson::dom::parser parser;
    // simdjson reads past the end of its input, so it gets a padded copy. The parsed strings point
    // into the parser's memory, which is why take copies them.
    simdjson::padded_string padded(document);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    Served served;
    if (simdjson::dom::object object; root.get_object().get(object) == simdjson::SUCCESS) {
        std::array<bool, FieldCount> seen{};
        for (auto [key, value] : object) {
            for (std::size_t field = 0; field < FieldCount; ++field) {
                if (key != FIELD_NAMES[field]) {
                    continue;
                }
                // A repeated known member rejects the document; unknown members match no name and
                // are skipped.
                if (seen[field] || !take(static_cast<Field>(field), value, served)) {
                    return std::nullopt;
                }
                seen[field] = true;
            }
        }
        // Only the code is required in an object; the others may be absent.
        if (!seen[Code]) {
            return std::nullopt;
        }
        return served;
    }
    if (simdjson::dom::array array; root.get_array().get(array) == simdjson::SUCCESS) {
        // The array form has no optional tail: ["a", "1", null, true] is read, while the same
        // without its last value is refused.
        if (array.size() != FieldCount) {
            return std::nullopt;
        }
        std::size_t field = 0;
        for (simdjson::dom::element value : array) {
            if (!take(static_cast<Field>(field++), value, served)) {
                return std::nullopt;
            }
        }
        return served;
    }
    return std::nullopt;
}

} // namespace tramil
