/*
 * Converts between UTF-8 bytes and code points. Decoding accepts any input and puts U+FFFD where
 * it is ill-formed; encoding goes through append_utf8() one code point at a time. Decoding and
 * then encoding therefore turns arbitrary bytes into well-formed UTF-8.
 */
#include "platform/url/code_points.hpp"

namespace tramil::url::detail {

std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    char32_t code_point = 0;
    int needed = 0;
    int seen = 0;
    // Allowed range of the next continuation byte. It is narrowed only right after certain leads,
    // which keeps out overlong forms (E0 80), surrogates (ED A0) and values above U+10FFFF (F4 90)
    // without a check on the finished value.
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned byte = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            ++i;
            if (byte <= 0x7F) {
                out += static_cast<char32_t>(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                lower = byte == 0xE0 ? 0xA0 : 0x80;
                upper = byte == 0xED ? 0x9F : 0xBF;
                needed = 2;
                code_point = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                lower = byte == 0xF0 ? 0x90 : 0x80;
                upper = byte == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                code_point = byte & 0x07;
            } else {
                out += U'\uFFFD';
            }
            continue;
        }
        // `i` does not move in this branch, so E2 82 41 gives U+FFFD and then 'A' instead of
        // losing the letter.
        if (byte < lower || byte > upper) {
            // The sequence ends here; this byte starts over as a fresh one.
            code_point = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += U'\uFFFD';
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        if (++seen == needed) {
            out += code_point;
            code_point = 0;
            needed = seen = 0;
        }
    }
    // Input that stops inside a sequence counts as one error: a final E2 82 gives a single U+FFFD.
    if (needed != 0) {
        out += U'\uFFFD';
    }
    return out;
}

// The result is well-formed only for `c` up to 0x10FFFF and outside the surrogates. 0x20AC takes
// the three-byte form, E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        append_utf8(out, c);
    }
    return out;
}

} // namespace tramil::url::detail
