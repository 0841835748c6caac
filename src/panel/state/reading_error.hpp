// The descriptions of a state document that does not fit: where in the document, and what was
// found there.
#pragma once

#include <cstddef>
#include <simdjson.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tramil::state_reading {

// A place in the document, as a chain from the innermost step up to the top level. Built on the
// stack while walking, so nothing is allocated unless a description is needed.
struct Location {
    enum class Step { Top, Field, Index, Key };
    const Location* parent = nullptr;
    Step step = Step::Top;
    std::string_view name{};
    std::size_t index = 0;

    Location field(std::string_view field_name) const { return {this, Step::Field, field_name, 0}; }
    Location element(std::size_t i) const { return {this, Step::Index, {}, i}; }
    Location key(std::string_view map_key) const { return {this, Step::Key, map_key, 0}; }
};

// For example library[0].videos[2].status["youtube"].seen; empty at the top level.
std::string location_text(const Location& where);

// What a value is, for "invalid type: {}": null, boolean `true`, integer `5`, string "abc", …
std::string found_text(simdjson::dom::element value);

// Thrown while walking and caught by the reader; never leaves it.
class Unreadable : public std::runtime_error {
  public:
    Unreadable(std::string_view what, const Location& where);
};

[[noreturn]] void invalid_type(simdjson::dom::element value, std::string_view expected,
                               const Location& where);

} // namespace tramil::state_reading
