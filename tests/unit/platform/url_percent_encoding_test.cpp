// The percent-encode sets, UTF-8 percent-encoding and percent-decoding.
#include "platform/url/percent_encoding.hpp"

#include <gtest/gtest.h>
#include <string>

namespace tramil::url::detail {
namespace {

// The printable ASCII characters a set encodes.
std::string printable_members(EncodeSet set) {
    std::string out;
    // The loop stops at 0x7E because DEL belongs to every set and is checked with the controls
    // below.
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        if (in_encode_set(c, set)) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TEST(PercentEncodeSets, EncodeTheirPrintableCharacters) {
    const struct {
        EncodeSet set;
        const char* members;
    } cases[] = {
        {EncodeSet::C0Control, ""},
        {EncodeSet::Fragment, " \"<>`"},
        {EncodeSet::Query, " \"#<>"},
        {EncodeSet::SpecialQuery, " \"#'<>"},
        {EncodeSet::Path, " \"#<>?`{}"},
        {EncodeSet::Userinfo, " \"#/:;<=>?@[\\]^`{|}"},
        {EncodeSet::Component, " \"#$%&+,/:;<=>?@[\\]^`{|}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_members(c.set), c.members) << static_cast<int>(c.set);
        // Every set holds the C0 controls, DEL and all non-ASCII code points.
        for (char32_t outside :
             {char32_t{0x00}, char32_t{0x1F}, char32_t{0x7F}, char32_t{0xE9}, char32_t{0x1F4A9}}) {
            EXPECT_TRUE(in_encode_set(outside, c.set)) << static_cast<int>(c.set);
        }
    }
}

TEST(PercentEncoding, EncodesUtf8BytesAndDecodesValidEscapesOnly) {
    // The escapes stand for UTF-8 bytes, not code points: U+00E9 gives the two bytes C3 A9 and
    // U+1F4A9 gives four. This set also turns the slash into %2F, which Path leaves alone.
    EXPECT_EQ(percent_encode(U"a b\u00E9\U0001F4A9/", EncodeSet::Userinfo),
              "a%20b%C3%A9%F0%9F%92%A9%2F");
    EXPECT_EQ(percent_encode(U"a b/", EncodeSet::Path), "a%20b/");
    // %41 and %4a give A and J, so lower-case digits count; %zz and the cut %4% lack two hex
    // digits and are copied as they stand.
    EXPECT_EQ(percent_decode("%41%4a%zz%4%"), "AJ%zz%4%");
    // The length is given because the literal starts with a null byte, which would otherwise end
    // the string at once.
    EXPECT_EQ(percent_decode("%00%ff"), std::string("\x00\xff", 2));
}

} // namespace
} // namespace tramil::url::detail
