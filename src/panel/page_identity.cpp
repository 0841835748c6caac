/*
 * Turns the JSON array answered by the page scripts into a PageIdentity. A wrong shape or type
 * rejects the whole answer, while a meta value that is merely unusable empties its own field. The
 * hold text is shortened instead of dropped.
 */
#include "panel/page_identity.hpp"

#include "platform/json/optional_string.hpp"
#include "platform/json/parse.hpp"
#include "platform/text/unicode.hpp"

#include <array>
#include <simdjson.h>

namespace tramil {
namespace {

constexpr std::size_t ANSWER_SIZE = 6;

bool is_meta_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '+';
}

std::optional<std::string> usable_meta(std::optional<std::string> value) {
    if (value && is_usable_meta_value(*value)) {
        return value;
    }
    return std::nullopt;
}

} // namespace

// Bytes and characters count the same here because only ASCII passes: "1.2.0+a" is usable, "1.2 b"
// fails at the space.
bool is_usable_meta_value(std::string_view value) {
    if (value.empty() || value.size() > META_VALUE_MAX_BYTES) {
        return false;
    }
    for (char c : value) {
        if (!is_meta_character(c)) {
            return false;
        }
    }
    return true;
}

std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    // `pos` moves by whole characters, so the cut never splits one: for "añb" and a count of 2 it
    // goes 0, 1, 3 and the result is "añ".
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
        if (!text::decode_utf8(text, pos)) {
            break;
        }
    }
    return std::string(text.substr(0, pos));
}

std::optional<PageIdentity> parse_page_identity(std::string_view answer) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::array array;
    if (json::parse(parser, answer, root) != simdjson::SUCCESS ||
        root.get_array().get(array) != simdjson::SUCCESS || array.size() != ANSWER_SIZE) {
        return std::nullopt;
    }
    std::array<simdjson::dom::element, ANSWER_SIZE> values;
    std::size_t index = 0;
    // `index` needs no bound of its own because the array's size was checked against ANSWER_SIZE
    // above.
    for (simdjson::dom::element value : array) {
        values[index++] = value;
    }
    std::string_view href, ready_state;
    if (values[0].get_string().get(href) != simdjson::SUCCESS ||
        values[1].get_string().get(ready_state) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::optional<std::string> code, version, run, hold;
    if (!json::read_optional_string(values[2], code) ||
        !json::read_optional_string(values[3], version) ||
        !json::read_optional_string(values[4], run) ||
        !json::read_optional_string(values[5], hold)) {
        return std::nullopt;
    }
    PageIdentity page;
    page.href = std::string(href);
    page.ready_state = std::string(ready_state);
    page.code = usable_meta(std::move(code));
    page.version = usable_meta(std::move(version));
    page.run = usable_meta(std::move(run));
    // An empty hold is stored as an empty string, which holds_reload() treats like no hold.
    if (hold) {
        page.hold = first_characters(*hold, HOLD_MAX_CHARACTERS);
    }
    return page;
}

} // namespace tramil
