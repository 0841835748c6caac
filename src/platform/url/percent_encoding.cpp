/*
 * Decides which code points must be escaped in each part of a URL, escapes them as UTF-8 bytes,
 * and turns escapes back into bytes. The sets nest: each later helper adds characters to the one
 * before it, and in_encode_set picks the helper for an EncodeSet and adds what is particular to
 * it. The encoders all go through append_encoded, while percent_decode knows no sets.
 */
#include "platform/url/percent_encoding.hpp"

#include "platform/url/code_points.hpp"

namespace tramil::url::detail {
namespace {

bool in_c0_control_set(char32_t c) {
    // Everything above 0x7E is included, so a code point that a set leaves out lies in 0x20 to
    // 0x7E; append_encoded relies on this when it narrows to one char.
    return c < 0x20 || c > 0x7E;
}

bool in_query_set(char32_t c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(char32_t c) {
    return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}

bool in_userinfo_set(char32_t c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           (c >= '[' && c <= '^') || c == '|';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

template <typename Out> void append_encoded(Out& out, char32_t c, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (!in_encode_set(c, set)) {
        out += static_cast<typename Out::value_type>(c);
        return;
    }
    std::string bytes;
    append_utf8(bytes, c);
    for (char byte : bytes) {
        // U+00E9 becomes the bytes C3 A9 and so "%C3%A9"; unsigned, so that the shift gives an
        // index from 0 to 15.
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80 && !in_encode_set(value, set)) {
            out += static_cast<typename Out::value_type>(value);
            continue;
        }
        out += '%';
        out += digits[value >> 4];
        out += digits[value & 0x0F];
    }
}

} // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
    switch (set) {
    case EncodeSet::C0Control:
        return in_c0_control_set(c);
    case EncodeSet::Fragment:
        return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
        return in_query_set(c);
    case EncodeSet::SpecialQuery:
        return in_query_set(c) || c == '\'';
    case EncodeSet::Path:
        return in_path_set(c);
    case EncodeSet::Userinfo:
        return in_userinfo_set(c);
    case EncodeSet::Component:
        // The range '$' to '&' takes in '%', which no other set has: only here does an existing
        // "%41" become "%2541".
        return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
    }
    return true;
}

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
    append_encoded(out, c, set);
}

void append_percent_encoded(std::u32string& out, char32_t c, EncodeSet set) {
    append_encoded(out, c, set);
}

std::string percent_encode(std::u32string_view input, EncodeSet set) {
    std::string out;
    out.reserve(input.size());
    for (char32_t c : input) {
        append_encoded(out, c, set);
    }
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // An escape cut short or with a non-hex digit is copied as it stands: "%4" at the end
        // stays "%4".
        if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
            hex_value(input[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            // Steps over both digits, so nothing is decoded twice: "%2541" gives "%41".
            i += 2;
        } else {
            out += input[i];
        }
    }
    return out;
}

} // namespace tramil::url::detail
