/*
 * Words the errors of the state walk. invalid_type describes the value found through found_text,
 * and the Unreadable constructor adds the place, which location_text works out from the chain of
 * Locations. The whole message is built before the throw, so the exception keeps no pointer to
 * Locations on the stack or to texts in the document.
 */
#include "panel/state/reading_error.hpp"

#include "platform/text/unicode.hpp"

#include <ranges>
#include <vector>

namespace tramil::state_reading {
namespace {

constexpr std::size_t QUOTED_TEXT_LIMIT = 40; // scalar values of a text quoted in a description

// At most `limit` scalar values of `text`, with "…" when something was left out.
std::string quoted_start(std::string_view text, std::size_t limit) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < limit && pos < text.size(); ++count) {
        // What does not decode is passed one byte at a time, so the loop always ends. Each such
        // byte counts towards the limit like a character.
        if (!text::decode_utf8(text, pos)) {
            ++pos;
        }
    }
    std::string out = "\"";
    out += text.substr(0, pos);
    if (pos < text.size()) {
        out += "…";
    }
    out += '"';
    return out;
}

std::string build_message(std::string_view what, const Location& where) {
    std::string place = location_text(where);
    std::string message(what);
    // A misfit of the top-level value itself has no path, so " at " is left out.
    if (!place.empty()) {
        message += " at ";
        message += place;
    }
    return message;
}

} // namespace

std::string location_text(const Location& where) {
    std::vector<const Location*> steps;
    // The chain runs from the innermost step outwards, so the steps are collected first and
    // written in reverse.
    for (const Location* at = &where; at != nullptr; at = at->parent) {
        if (at->step != Location::Step::Top) {
            steps.push_back(at);
        }
    }
    std::string out;
    for (const Location* at : std::views::reverse(steps)) {
        const Location& step = *at;
        switch (step.step) {
        case Location::Step::Field:
            // The dot goes only between steps: "library" starts without one, and "videos" after
            // "library[0]" becomes "library[0].videos".
            if (!out.empty()) {
                out += '.';
            }
            out += step.name;
            break;
        case Location::Step::Index:
            out += '[' + std::to_string(step.index) + ']';
            break;
        case Location::Step::Key:
            out += '[' + quoted_start(step.name, QUOTED_TEXT_LIMIT) + ']';
            break;
        case Location::Step::Top:
            break;
        }
    }
    return out;
}

std::string found_text(simdjson::dom::element value) {
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::NULL_VALUE:
        return "null";
    case element_type::BOOL:
        return value.get_bool().value_unsafe() ? "boolean `true`" : "boolean `false`";
    case element_type::INT64:
        return "integer `" + std::to_string(value.get_int64().value_unsafe()) + "`";
    // simdjson uses this type for integers too large for int64, such as 9223372036854775808.
    case element_type::UINT64:
        return "integer `" + std::to_string(value.get_uint64().value_unsafe()) + "`";
    case element_type::DOUBLE:
        return "floating point number";
    case element_type::STRING:
        return "string " + quoted_start(value.get_string().value_unsafe(), QUOTED_TEXT_LIMIT);
    case element_type::ARRAY:
        return "array";
    case element_type::OBJECT:
        return "object";
    }
    return "value";
}

Unreadable::Unreadable(std::string_view what, const Location& where)
    : std::runtime_error(build_message(what, where)) {}

// A text in place of a flag gives: invalid type: string "yes", expected a boolean at
// library[0].videos[2].status["youtube"].seen.
void invalid_type(simdjson::dom::element value, std::string_view expected, const Location& where) {
    std::string what = "invalid type: " + found_text(value) + ", expected ";
    what += expected;
    throw Unreadable(what, where);
}

} // namespace tramil::state_reading
