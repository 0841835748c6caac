/*
 * Checks three text functions on bytes written out by hand: is_valid_utf8 judges them,
 * to_valid_utf8 puts U+FFFD where they are broken, and trim_white_space cuts Unicode white space
 * from both ends.
 */
#include "platform/text/unicode.hpp"

#include <gtest/gtest.h>
#include <string>

namespace tramil::text {
namespace {

TEST(Utf8, ValidationFollowsTheWellFormedTable) {
    // The last row gives its length, 3, because a literal alone would end at the NUL.
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"dirección «panel» · …", true},
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xC3", false},             // truncated
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xFF", false},
        {"ok\x80", false}, // stray continuation
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    }
}

TEST(Utf8, LossyDecodingReplacesEachMaximalIllFormedSubpart) {
    const std::string r = "\uFFFD";
    // E2 82 could begin a character, so both bytes share one mark. ED cannot be followed by A0, so
    // ED A0 80 gets three. The literal with FF is split so that the b is not read as another hex
    // digit.
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"bien", "bien"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE2\x82", r}, // truncated three-byte sequence: one replacement
        {"\xE2\x82x", r + "x"},
        {"\xF0\x9F\x98", r},
        {"\xC0\xAF", r + r},         // C0 never starts a sequence
        {"\xED\xA0\x80", r + r + r}, // surrogate: ED then two stray bytes
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"é\x80é", "é" + r + "é"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_valid_utf8(c.bytes), c.text) << c.bytes;
    }
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
    // White space within the text stays. U+0085 takes two bytes, C2 85, so the ends have to be
    // examined by character and not by byte.
    struct Case {
        std::string input;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\n\r\v\f x \t", "x"},
        {"\u00A0\u2003http://localhost:3460\u3000\u2028", "http://localhost:3460"},
        {"\u200Bx\u200B", "\u200Bx\u200B"}, // zero width space is not White_Space
        {"a b", "a b"},
        {"\u0085é\u0085", "é"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.input), c.trimmed) << c.input;
    }
}

} // namespace
} // namespace tramil::text
