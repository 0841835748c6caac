/*
 * Makes a suggested download name into a single file name of limited length, and derives numbered
 * variants of it. safe_file_name repairs the UTF-8, drops unwanted characters, trims the ends and
 * shortens last. It and numbered_name both split the name with extension_start, so the extension
 * survives cutting and numbering alike.
 */
#include "platform/files/download_name.hpp"

#include "platform/text/unicode.hpp"

#include <algorithm>
#include <cctype>

namespace tramil::files {
namespace {

// The longest run after the last dot that counts as an extension; anything longer is part of the
// name ("acta. Reunión del lunes").
constexpr std::size_t EXTENSION_MAX_BYTES = 16;

// Takes decoded characters, not bytes: 0x80 to 0x9F also occur as continuation bytes inside
// ordinary letters.
bool is_left_out(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == '/' || c == '\\' ||
           c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Whether `text` ends with `tail`, ASCII letters in either case.
bool ends_with_folded(std::string_view text, std::string_view tail) {
    // The size test comes first, as otherwise the iterator would start before the text. The casts
    // are needed because tolower is undefined for negative char values.
    return text.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), text.end() - static_cast<long>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// The first `max` bytes of valid UTF-8 `text` or fewer, never half a character.
std::string_view cut_at_boundary(std::string_view text, std::size_t max) {
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // `end` moves only after a whole character has fitted: "añ" takes 3 bytes, so a `max` of 2
        // gives "a".
        if (!text::decode_utf8(text, pos) || pos > max) {
            break;
        }
        end = pos;
    }
    return text.substr(0, end);
}

std::string_view trim_leading(std::string_view name) {
    std::size_t pos = 0;
    while (pos < name.size()) {
        std::size_t next = pos;
        std::optional<char32_t> c = text::decode_utf8(name, next);
        if (!c || (*c != '.' && !text::is_white_space(*c))) {
            break;
        }
        pos = next;
    }
    return name.substr(pos);
}

} // namespace

std::size_t extension_start(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // The dot is included in the length compared with the limit.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > EXTENSION_MAX_BYTES ||
        name.find(' ', dot) != std::string_view::npos) {
        return name.size();
    }
    std::string_view stem = name.substr(0, dot);
    constexpr std::string_view TAR = ".tar";
    // "copia.tar.gz" has its last dot at 9 and gives 5. In ".tar.gz" the stem is nothing but
    // ".tar", so the result stays 4.
    if (stem.size() > TAR.size() && ends_with_folded(stem, TAR)) {
        return dot - TAR.size();
    }
    return dot;
}

std::string safe_file_name(std::string_view suggested) {
    std::string valid = text::to_valid_utf8(suggested);
    std::string kept;
    kept.reserve(valid.size());
    std::size_t pos = 0;
    while (pos < valid.size()) {
        std::size_t start = pos;
        std::optional<char32_t> c = text::decode_utf8(valid, pos);
        if (!c) {
            break; // cannot happen: the text was made valid above
        }
        if (!is_left_out(*c)) {
            kept.append(valid, start, pos - start);
        }
    }
    // Trimming follows the removal, because removal can expose new leading dots: "../../etc"
    // becomes "....etc" and then "etc".
    std::string_view name = text::trim_white_space(trim_leading(kept));
    if (name.empty()) {
        return std::string(UNNAMED_DOWNLOAD);
    }
    if (name.size() <= SAFE_NAME_MAX_BYTES) {
        return std::string(name);
    }
    std::size_t split = extension_start(name);
    std::string_view extension = name.substr(split);
    // An extension has at most 20 bytes (16 plus ".tar"), so the subtraction cannot wrap. With
    // ".pdf" the stem gets 236 bytes; it is trimmed again because the cut may end on a space.
    std::string_view stem = text::trim_white_space(
        cut_at_boundary(name.substr(0, split), SAFE_NAME_MAX_BYTES - extension.size()));
    return std::string(stem) + std::string(extension);
}

std::string numbered_name(std::string_view name, unsigned n) {
    if (n == 0) {
        return std::string(name);
    }
    // "copia.tar.gz" with 2 gives "copia (2).tar.gz"; without an extension the number simply ends
    // the name.
    std::size_t split = extension_start(name);
    return std::string(name.substr(0, split)) + " (" + std::to_string(n) + ")" +
           std::string(name.substr(split));
}

} // namespace tramil::files
