/*
 * Turns the text of a version answer into a Served, or into nothing when it does not fit.
 * parse_served parses the JSON and hands its root to json::read_record, which passes field indexes
 * and values to take_field. Strings are copied out, because the parser that holds the originals
 * ends with the call.
 */
#include "panel/served_version.hpp"

#include "platform/json/parse.hpp"
#include "platform/json/record.hpp"

#include <array>
#include <simdjson.h>

namespace tramil {
namespace {

// The order must match FIELD_NAMES: an index into that array is cast to Field.
enum Field : std::size_t { Code, Version, Run, Settled, FieldCount };
constexpr std::array<std::string_view, FieldCount> FIELD_NAMES = {"code", "version", "run",
                                                                  "settled"};

// Assigns one member's value; false when its type does not fit the field.
bool take_field(Field field, simdjson::dom::element value, Served& into) {
    // Handled before null is let through, so a null code is a wrong type while a null version is
    // merely absent.
    if (field == Code) {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS) {
            return false;
        }
        into.code = std::string(text);
        return true;
    }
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
    simdjson::dom::element root;
    if (json::parse(parser, document, root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    Served served;
    auto take = [&served](std::size_t field, simdjson::dom::element value) {
        return take_field(static_cast<Field>(field), value, served);
    };
    std::optional<std::vector<bool>> present = json::read_record(root, FIELD_NAMES, take);
    // {"version":"2"} has no wrong type but lacks the code, so it gives nothing.
    if (!present || !(*present)[Code]) {
        return std::nullopt;
    }
    return served;
}

} // namespace tramil
