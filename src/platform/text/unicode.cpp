/*
 * Walks byte strings one UTF-8 sequence at a time. decode_utf8() makes the strict check and moves
 * `pos` only on success; validation, repair and trimming all loop on it, so each deals in its own
 * way with a byte where it fails: validation stops, repair writes a replacement, trimming keeps
 * the byte as content.
 */
#include "platform/text/unicode.hpp"

namespace tramil::text {

std::optional<char32_t> decode_utf8(std::string_view bytes, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (pos >= bytes.size()) {
        return std::nullopt;
    }
    unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // 80 to BF are continuation bytes, C0 and C1 could only start overlong forms, and F5 upwards
    // would exceed U+10FFFF; as leads, all of them end in the last branch.
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + length > bytes.size()) {
        return std::nullopt;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // `minimum` catches overlong forms: E0 80 80 has the right shape but yields 0, which is below
    // 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += length;
    return value;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!decode_utf8(bytes, pos)) {
            return false;
        }
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t start = pos;
        if (decode_utf8(bytes, pos)) {
            out.append(bytes.substr(start, pos - start));
            continue;
        }
        // Skip the lead byte and the continuation bytes that could still have been valid.
        auto lead = static_cast<unsigned char>(bytes[pos]);
        unsigned char low = 0x80, high = 0xBF;
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // The lead goes in every case, so the outer loop advances even on a stray byte.
        ++pos;
        // Only the second byte can have a narrowed range. E2 82 41 becomes one U+FFFD followed by
        // 'A', while ED A0 80 becomes three: A0 is above 0x9F, and each leftover byte then fails
        // by itself.
        for (std::size_t i = 1; i < length && pos < bytes.size(); ++i) {
            auto next = static_cast<unsigned char>(bytes[pos]);
            if (next < low || next > high) {
                break;
            }
            low = 0x80, high = 0xBF;
            ++pos;
        }
        out += "\xEF\xBF\xBD";
    }
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view bytes) {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last non-space scalar value
    std::size_t pos = 0;
    bool seen = false;
    while (pos < bytes.size()) {
        std::size_t start = pos;
        auto c = decode_utf8(bytes, pos);
        if (!c) {
            ++pos; // not expected for valid input; keep the byte as content
        }
        // `end` moves at every non-space value, so inner spaces stay: for " a b " begin is 1 and
        // end is 4, which leaves "a b".
        if (!c || !is_white_space(*c)) {
            if (!seen) {
                begin = start;
                seen = true;
            }
            end = pos;
        }
    }
    return seen ? bytes.substr(begin, end - begin) : std::string_view{};
}

} // namespace tramil::text
