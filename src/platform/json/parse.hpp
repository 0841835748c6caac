// Parsing a complete JSON text into simdjson's DOM, for every document the JSON grammar allows.
#pragma once

#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>

namespace tramil::json {

// Parses `text` into `parser`'s document and points `root` at its top-level value. Besides what
// simdjson reads itself, this reads numbers beyond its range (integers beyond 64 bits become
// floating point numbers, magnitudes beyond the largest double become the largest double, and
// ones below the smallest become zero) and escapes of lone surrogates (each becomes U+FFFD).
// Nesting deeper than the parser's maximum depth is refused; the parser never recurses. `root`
// lives as long as the parser's document.
simdjson::error_code parse(simdjson::dom::parser& parser, std::string_view text,
                           simdjson::dom::element& root);

// The same, reading `text` where it is instead of from a copy of the parser's own (for a large
// document, a copy as large again). `text` ends as it was; the document does not refer to it.
simdjson::error_code parse_in_place(simdjson::dom::parser& parser, std::string& text,
                                    simdjson::dom::element& root);

// `text` with the numbers and escapes above rewritten into forms simdjson reads; nothing when
// there is none to rewrite. Everything else is kept byte for byte, so a text that does not
// follow the grammar still does not.
std::optional<std::string> within_parser_limits(std::string_view text);

} // namespace tramil::json
