// The URL API around the parser: input decoding and trimming, bases, origins, the normalizing
// setters, and robustness on arbitrary and very long inputs.
#include "platform/url/url.hpp"
#include "url_test_cases.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace tramil::url {
namespace {

// Both members are std::string, not const char*, because some inputs contain NUL bytes and need an
// explicit length.
struct HrefCase {
    std::string input;
    std::string href; // "" when parsing must fail
};

class HrefTest : public ::testing::TestWithParam<HrefCase> {};

TEST_P(HrefTest, SerializesAsExpected) {
    const HrefCase& c = GetParam();
    const auto url = parse(c.input);
    // An empty string can stand for failure because a serialized URL has at least a scheme and a
    // colon.
    if (c.href.empty()) {
        // The streamed message is evaluated only when the expectation fails, that is, when there
        // is a URL to dereference.
        EXPECT_FALSE(url) << "parsed as " << url->href();
    } else {
        ASSERT_TRUE(url) << "failed";
        EXPECT_EQ(url->href(), c.href);
    }
}

// Invalid UTF-8 reads as U+FFFD, one per maximal invalid subsequence.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, HrefTest,
    ::testing::Values(HrefCase{"http://h/\xff", "http://h/%EF%BF%BD"},
                      HrefCase{"http://h/\xc3", "http://h/%EF%BF%BD"},
                      HrefCase{"http://h/\xc3x", "http://h/%EF%BF%BDx"},
                      HrefCase{"http://h/\xf0\x9f\x92", "http://h/%EF%BF%BD"},
                      HrefCase{"http://h/\xed\xa0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
                      HrefCase{"http://h/\xc0\xaf", "http://h/%EF%BF%BD%EF%BF%BD"},
                      HrefCase{"http://h/\xf4\x90\x80\x80",
                               "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
                      HrefCase{"http://h/?\xff#\xff", "http://h/?%EF%BF%BD#%EF%BF%BD"},
                      HrefCase{"http://\xff/", ""},
                      HrefCase{"http://h/\xef\xbb\xbf", "http://h/%EF%BB%BF"},
                      HrefCase{"sc:\xe2\x82", "sc:%EF%BF%BD"}));

// Leading and trailing C0 controls and spaces are trimmed, tabs and newlines removed anywhere;
// other controls stay and are percent-encoded.
INSTANTIATE_TEST_SUITE_P(Trimming, HrefTest,
                         ::testing::Values(HrefCase{std::string("\x00\x1f http://h/ \x01\x00", 11),
                                                    "http://h/"},
                                           HrefCase{"ht\ttp://h\n/a\rb", "http://h/ab"},
                                           HrefCase{std::string("http://h/a\x00"
                                                                "b",
                                                                12),
                                                    "http://h/a%00b"},
                                           HrefCase{"http://h/a\x7f", "http://h/a%7F"},
                                           HrefCase{" \t\n ", ""}, HrefCase{"", ""}));

TEST(UrlBase, ResolvesAgainstParsedAndTextBases) {
    const auto base = parse("https://user:pw@h.example:8080/a/b/c?q#f");
    ASSERT_TRUE(base);
    // Resolving drops the last segment "c", then ".." removes "b", leaving /a/d. Credentials, host
    // and port come from the base; its query and fragment don't.
    EXPECT_EQ(parse("../d", &*base)->href(), "https://user:pw@h.example:8080/a/d");
    // A reference with only a query keeps the whole path of the base, including "c", and still
    // loses the fragment.
    EXPECT_EQ(parse("?x", &*base)->href(), "https://user:pw@h.example:8080/a/b/c?x");
    EXPECT_EQ(parse("//other/", &*base)->href(), "https://other/");
    // A base with an opaque path accepts nothing but a fragment, so "#g" resolves while "g" fails
    // on the next line.
    EXPECT_EQ(parse("#g", "sc:opaque")->href(), "sc:opaque#g");
    EXPECT_FALSE(parse("g", "sc:opaque"));
    EXPECT_FALSE(parse("/a", "not a url"));
    EXPECT_FALSE(parse("/a"));
}

// The tuple is scheme, host and port, with a default port left out and credentials never included.
// A blob URL takes the origin of the URL in its path, but only if that is http or https; with
// file, ws, another blob or unparsable text the origin is "null".
TEST(UrlOrigin, SerializesTupleAndOpaqueOrigins) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://H.example:443/x", "https://h.example"},
        {"http://h:81/", "http://h:81"},
        {"ws://h/", "ws://h"},
        {"wss://[::1]:444/", "wss://[::1]:444"},
        {"ftp://u:p@h:21/", "ftp://h"},
        {"file:///etc/hosts", "null"},
        {"data:text/plain,x", "null"},
        {"sc://h/", "null"},
        {"blob:https://h.example:8443/uuid", "https://h.example:8443"},
        {"blob:http://h/uuid", "http://h"},
        {"blob:file:///x", "null"},
        {"blob:ws://h/", "null"},
        {"blob:blob:https://h/", "null"},
        {"blob:not a url", "null"},
    };
    for (const auto& c : cases) {
        const auto url = parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->origin(), c.origin) << c.url;
    }
}

TEST(UrlRecord, DefaultPortsAndEquality) {
    EXPECT_EQ(default_port("http"), 80);
    EXPECT_EQ(default_port("ws"), 80);
    EXPECT_EQ(default_port("https"), 443);
    EXPECT_EQ(default_port("wss"), 443);
    EXPECT_EQ(default_port("ftp"), 21);
    EXPECT_EQ(default_port("file"), std::nullopt);
    EXPECT_EQ(default_port("sc"), std::nullopt);
    EXPECT_EQ(parse("http://h:80/")->port_number(), std::nullopt);
    // The port is compared as a number: "0080" is 80, the default for http, and is dropped. The
    // scheme "sc" has no default port, so there 80 stays.
    EXPECT_EQ(parse("http://h:0080/")->href(), "http://h/");
    EXPECT_EQ(parse("sc://h:80/")->port_number(), 80);
    // Equality holds between normalized records, so case and a default port don't matter.
    // Percent-encoding is left as written, which makes "%7e" and "~" different paths.
    EXPECT_EQ(*parse("HTTP://H:80/%7e"), *parse("http://h/%7e"));
    EXPECT_NE(*parse("http://h/%7e"), *parse("http://h/~"));
    EXPECT_TRUE(parse("http://h/")->is_special());
    EXPECT_FALSE(parse("sc://h/")->is_special());
    EXPECT_TRUE(parse("mailto:x")->has_opaque_path());
    EXPECT_FALSE(parse("mailto:x")->has_host());
    EXPECT_TRUE(parse("sc://h")->has_host());
}

TEST(UrlRecord, NormalizingSettersChangeOnlyTheirPart) {
    const struct {
        const char* url;
        const char* normalized;
    } cases[] = {
        {"https://u@h:8/a/b?q#f", "https://u@h:8/"},
        {"file:///C:/x/y?q", "file:///"},
        {"sc://h/a/b?q#f", "sc://h"},
        {"sc:/a/b#f", "sc:"},
        {"mailto:someone?q#f", "mailto:"},
    };
    for (const auto& c : cases) {
        auto url = parse(c.url);
        ASSERT_TRUE(url) << c.url;
        url->set_path_to_root();
        url->clear_query();
        url->clear_fragment();
        EXPECT_EQ(url->href(), c.normalized) << c.url;
        // Parsing the result again guards against a setter leaving a record whose text would be
        // read as a different URL.
        EXPECT_EQ(parse(url->href())->href(), c.normalized) << c.url;
    }
    // Clears one part at a time to show that removing the fragment leaves the query alone.
    auto url = parse("http://h/a?q#f");
    url->clear_fragment();
    EXPECT_EQ(url->href(), "http://h/a?q");
    url->clear_query();
    EXPECT_EQ(url->href(), "http://h/a");
}

// Deterministic bytes weighted toward the characters the parser treats specially.
class ByteSource {
  public:
    explicit ByteSource(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The lowest bit of each number chooses between the table and a raw byte, and the value comes
    // from bit 8 upward, so the choice and the value use separate bits. Raw bytes can be any of
    // the 256 values, including NUL and broken UTF-8.
    std::string bytes(std::size_t length) {
        static const std::string common = ":/\\?#@[].%0123456789abcfxAX- \t\n|^";
        std::string out;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint64_t r = next();
            out += (r & 1) ? common[(r >> 8) % common.size()] : static_cast<char>(r >> 8);
        }
        return out;
    }

  private:
    std::uint64_t state_;
};

// Random bytes rarely form a URL, so a prefix carries the parser into its host, file, opaque and
// blob branches. The 6 in the modulus below must match the number of prefixes.
TEST(UrlRobustness, ArbitraryBytesParseToReparseableUrls) {
    ByteSource source(7);
    const char* const prefixes[] = {"", "http://", "file:", "sc://", "https://[", "blob:http://"};
    const auto base = parse("http://example.org/a/b?c#d");
    std::size_t parsed_count = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string input = prefixes[source.next() % 6] + source.bytes(source.next() % 80);
        // Even rounds parse without a base and odd ones with it, so short relative references get
        // through as well.
        const auto url = (i % 2 == 0) ? parse(input) : parse(input, &*base);
        if (!url) {
            // Rejecting an input is a valid outcome here; only accepted ones have something to
            // check.
            continue;
        }
        ++parsed_count;
        // The serialization is a fixed point of the parser.
        const auto again = parse(url->href());
        ASSERT_TRUE(again) << "input \"" << input << "\" gave \"" << url->href() << "\"";
        EXPECT_EQ(again->href(), url->href()) << "input \"" << input << "\"";
        (void)url->origin();
    }
    // Without this lower bound a parser that rejected everything would pass the test.
    EXPECT_GT(parsed_count, 5000u);
}

// Repeats single constructs up to about 200,000 characters to expose recursion that is too deep,
// numbers that overflow and steps that take quadratic time.
TEST(UrlRobustness, VeryLongInputsParse) {
    const std::size_t n = 200000;
    std::string dots = "http://h";
    // Makes 66,666 segments of "/..". Each one finds the path already empty, so the result is
    // still the root.
    for (std::size_t i = 0; i < n / 3; ++i) {
        dots += "/..";
    }
    EXPECT_EQ(parse(dots)->pathname(), "/");

    std::string ats = "http://";
    // Only the last "@" ends the credentials; the earlier ones belong to the username and are
    // encoded as "%40". That makes 100,000 * 4 - 3 = 399,997 characters.
    for (std::size_t i = 0; i < n / 2; ++i) {
        ats += "a@";
    }
    const auto with_ats = parse(ats + "h/");
    ASSERT_TRUE(with_ats);
    EXPECT_EQ(with_ats->hostname(), "h");
    EXPECT_EQ(with_ats->username().size(), n / 2 * 4 - 3); // "a%40" repeated, minus the last "%40"

    // Leading zeros add nothing to the value, so their number must not matter: the port is 80 and
    // is dropped as the default. The nines on the next line have to fail without the value
    // wrapping around into the valid range.
    EXPECT_EQ(parse("http://h:" + std::string(n, '0') + "80/")->href(), "http://h/");
    EXPECT_FALSE(parse("http://h:" + std::string(n, '9') + "/"));
    // The same pair for IPv4 numbers: a long run of zeros before the 1 is harmless, while a long
    // hex number has to be rejected.
    EXPECT_EQ(parse("http://" + std::string(n, '0') + "1/")->hostname(), "0.0.0.1");
    EXPECT_FALSE(parse("http://0x" + std::string(n, 'f') + "/"));
    std::string ipv6 = "http://[";
    // An address has room for eight pieces, so this has to be rejected however long the text is.
    for (std::size_t i = 0; i < n / 2; ++i) {
        ipv6 += "1:";
    }
    EXPECT_FALSE(parse(ipv6 + "]/"));

    // A label of many distinct code points, then its A-label read back.
    std::string label;
    // Encodes U+4E00 to U+9C1F by hand. The whole range lies between U+0800 and U+FFFF, where
    // UTF-8 takes three bytes: U+4E00 becomes E4 B8 80.
    for (char32_t c = 0x4E00; c < 0x4E00 + 20000; ++c) {
        label += static_cast<char>(0xE0 | (c >> 12));
        label += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        label += static_cast<char>(0x80 | (c & 0x3F));
    }
    const auto idn = parse("http://" + label + ".example/");
    ASSERT_TRUE(idn);
    // rfind() with position 0 looks only at the start, so this tests for the prefix. The label is
    // far beyond the DNS limit of 63 characters, which the parser doesn't apply.
    ASSERT_EQ(idn->hostname().rfind("xn--", 0), 0u);
    const auto reparsed = parse(idn->href());
    ASSERT_TRUE(reparsed);
    // Parsing the A-label decodes and checks it, so an equal hostname shows that encoding and
    // decoding agree on 20,000 distinct code points.
    EXPECT_EQ(reparsed->hostname(), idn->hostname());

    std::string blobs;
    // Nests 40,000 blob schemes. The URL inside the first one is itself a blob, so the origin is
    // opaque, whatever stands at the innermost level.
    for (std::size_t i = 0; i < n / 5; ++i) {
        blobs += "blob:";
    }
    EXPECT_EQ(parse(blobs + "https://h/")->origin(), "null");
    // In the query of a special URL each "'" becomes "%27", three characters, and search()
    // includes the "?", which gives 600,001. The fragment must not add to it.
    EXPECT_EQ(
        parse("http://h/?" + std::string(n, '\'') + "#" + std::string(n, '`'))->search().size(),
        1 + 3 * n);
}

} // namespace
} // namespace tramil::url
