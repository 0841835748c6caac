#include "platform/json/parse.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tramil::json {
namespace {

constexpr std::string_view REPLACEMENT_ESCAPE = "\\ufffd";
constexpr std::string_view LARGEST_DOUBLE = "1.7976931348623157e308";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the four hexadecimal digits at `pos`, or nothing.
std::optional<unsigned> hex4(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data() + pos, text.data() + pos + 4, value, 16);
    if (error != std::errc{} || end != text.data() + pos + 4) {
        return std::nullopt;
    }
    return value;
}

bool is_high_surrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A number as the grammar has it: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
struct NumberToken {
    std::size_t length = 0;
    bool integer = true;
    std::size_t integer_digits = 0;                     // after the sign
    std::size_t exponent_mark = std::string_view::npos; // offset of the `e` or `E`
};

std::optional<NumberToken> number_token(std::string_view text, std::size_t pos) {
    NumberToken token;
    std::size_t i = pos;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    std::size_t digits_start = i;
    if (i >= text.size() || !is_digit(text[i])) {
        return std::nullopt;
    }
    if (text[i] == '0') {
        ++i;
    } else {
        while (i < text.size() && is_digit(text[i])) {
            ++i;
        }
    }
    token.integer_digits = i - digits_start;
    // One or more digits from `i` on; false when there is none.
    auto skip_digits = [&] {
        std::size_t start = i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!skip_digits()) {
            return std::nullopt;
        }
        token.integer = false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        token.exponent_mark = i - pos;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!skip_digits()) {
            return std::nullopt;
        }
        token.integer = false;
    }
    token.length = i - pos;
    return token;
}

// Whether a number that no double holds is too large (rather than too small): the decimal
// exponent of its first significant digit is positive.
bool overflows(std::string_view number, const NumberToken& token) {
    std::size_t start = number.front() == '-' ? 1 : 0;
    std::size_t end = std::min(token.exponent_mark, number.size());
    // The integer digits come first, then the `.` and the fraction digits.
    std::string_view mantissa = number.substr(start, end - start);
    std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) {
        return false;
    }
    long long magnitude = first < token.integer_digits
                              ? static_cast<long long>(token.integer_digits - first) - 1
                              : -static_cast<long long>(first - token.integer_digits);
    if (token.exponent_mark != std::string_view::npos) {
        std::size_t at = token.exponent_mark + 1;
        bool negative = number[at] == '-';
        if (number[at] == '-' || number[at] == '+') {
            ++at;
        }
        long long exponent = 0;
        for (char c : number.substr(at)) {
            exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

// The number in a form simdjson reads, or nothing when it reads it already.
std::optional<std::string> readable_number(std::string_view number, const NumberToken& token) {
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (token.integer) {
        std::int64_t signed_value = 0;
        std::uint64_t unsigned_value = 0;
        auto fits = number.front() == '-' ? std::from_chars(first, last, signed_value)
                                          : std::from_chars(first, last, unsigned_value);
        if (fits.ec == std::errc{} && fits.ptr == last) {
            return std::nullopt;
        }
    }
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    bool negative = number.front() == '-';
    if (error == std::errc::result_out_of_range) {
        std::string bound = overflows(number, token) ? std::string(LARGEST_DOUBLE) : "0.0";
        return negative ? "-" + bound : bound;
    }
    if (error != std::errc{} || end != last) {
        return std::nullopt;
    }
    if (!token.integer) {
        return std::nullopt; // in range: simdjson reads it as it is
    }
    char buffer[32];
    auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return std::string(buffer, written.ptr);
}

} // namespace

std::optional<std::string> within_parser_limits(std::string_view text) {
    std::string out;
    std::size_t copied = 0; // text before this offset is already in `out`
    bool changed = false;
    auto replace = [&](std::size_t from, std::size_t length, std::string_view with) {
        if (!changed) {
            out.reserve(text.size() + 16);
            changed = true;
        }
        out.append(text.substr(copied, from - copied));
        out.append(with);
        copied = from + length;
    };
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (in_string) {
            if (c == '"') {
                in_string = false;
                ++i;
            } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
                std::optional<unsigned> unit = hex4(text, i + 2);
                if (!unit) {
                    i += 2;
                    continue;
                }
                if (is_high_surrogate(*unit) && i + 11 < text.size() && text[i + 6] == '\\' &&
                    text[i + 7] == 'u') {
                    std::optional<unsigned> next = hex4(text, i + 8);
                    if (next && is_low_surrogate(*next)) {
                        i += 12;
                        continue;
                    }
                }
                if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
                    replace(i, 6, REPLACEMENT_ESCAPE);
                }
                i += 6;
            } else if (c == '\\') {
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
            ++i;
            continue;
        }
        if (c == '-' || is_digit(c)) {
            std::optional<NumberToken> token = number_token(text, i);
            if (!token) {
                ++i;
                continue;
            }
            std::string_view number = text.substr(i, token->length);
            if (std::optional<std::string> readable = readable_number(number, *token)) {
                replace(i, token->length, *readable);
            }
            i += token->length;
            continue;
        }
        ++i;
    }
    if (!changed) {
        return std::nullopt;
    }
    out.append(text.substr(copied));
    return out;
}

namespace {

// After a number or string error, the text with its out-of-range numbers and lone surrogates
// rewritten, read again; any other outcome stands.
simdjson::error_code read_rewritten(simdjson::dom::parser& parser, std::string_view text,
                                    simdjson::error_code error, simdjson::dom::element& root) {
    if (error != simdjson::NUMBER_ERROR && error != simdjson::STRING_ERROR) {
        return error;
    }
    std::optional<std::string> readable = within_parser_limits(text);
    if (!readable) {
        return error;
    }
    return parser.parse(*readable).get(root);
}

} // namespace

simdjson::error_code parse(simdjson::dom::parser& parser, std::string_view text,
                           simdjson::dom::element& root) {
    // An empty view may have no data at all, which the parser's copy must not be given.
    const char* data = text.empty() ? "" : text.data();
    return read_rewritten(parser, text, parser.parse(data, text.size()).get(root), root);
}

simdjson::error_code parse_in_place(simdjson::dom::parser& parser, std::string& text,
                                    simdjson::dom::element& root) {
    std::size_t size = text.size();
    // The parser reads whole blocks, so it needs readable bytes past the end; zeros here, and
    // only a string without that room is copied.
    text.resize(size + simdjson::SIMDJSON_PADDING);
    simdjson::error_code error =
        parser.parse(text.data(), size, /*realloc_if_needed=*/false).get(root);
    text.resize(size);
    return read_rewritten(parser, text, error, root);
}

} // namespace tramil::json
