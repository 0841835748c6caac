// Hosts: IDNA to ASCII, IPv4 number forms, IPv6 compression, opaque hosts.
#include "platform/url/url.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tramil::url {
namespace {

// One row of the tables below. The input is only the host text; the test puts a scheme and a slash
// around it.
struct HostCase {
    const char* input;
    std::optional<std::string> hostname; // nothing: the URL does not parse
};

// Turns a failed parse into an empty optional, so one comparison covers both outcomes. A URL that
// parses with an empty host gives "" instead, which is not equal to a failure.
std::optional<std::string> hostname_of(const std::string& url) {
    const auto parsed = parse(url);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->hostname();
}

// Shared by the Idna, Ipv4 and Ipv6 tables, because a host under a special scheme is tried in
// these forms by the same parser.
class SpecialHostTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(SpecialHostTest, ParsesToExpectedHostname) {
    const HostCase& c = GetParam();
    // The scheme must be a special one such as https, or the input would be read as an opaque
    // host, without IDNA or IPv4 handling. The slash ends the host, so "[::" is tested as an
    // unclosed bracket.
    EXPECT_EQ(hostname_of(std::string("https://") + c.input + "/"), c.hostname)
        << "host \"" << c.input << "\"";
}

// IDNA cases: hyphens and empty labels are kept (no CheckHyphens, no DNS length), A-labels are
// checked, joiners and bidi are checked, symbols valid in UTS #46 are accepted.
INSTANTIATE_TEST_SUITE_P(
    Idna, SpecialHostTest,
    ::testing::Values(
        HostCase{"aa--", "aa--"}, HostCase{"a\u2020--", "xn--a---kp0a"},
        HostCase{"-\u2020", "xn----xhn"}, HostCase{"-x.\u00DF", "-x.xn--zca"},
        HostCase{"x-.\u00DF", "x-.xn--zca"}, HostCase{"x..\u00DF", "x..xn--zca"},
        HostCase{"ab--c.\u00DF", "ab--c.xn--zca"}, HostCase{"xn--zca.\u00DF", "xn--zca.xn--zca"},
        HostCase{"XN--ZCA", "xn--zca"}, HostCase{"xn--a", std::nullopt},
        HostCase{"xn--a.\u00DF", std::nullopt}, HostCase{"xn--ls8h=", std::nullopt},
        HostCase{"xn--te\u0161la", std::nullopt}, HostCase{"xn--", std::nullopt},
        HostCase{"xn--ss-", std::nullopt}, // decodes to ASCII only
        HostCase{"\u200D.example", std::nullopt}, HostCase{"xn--1ug.example", std::nullopt},
        HostCase{"\u0915\u094D\u200D", "xn--11b6iy14e"}, // ZWJ after a virama
        HostCase{"\u0628\u200C\u0628", "xn--ngba799q"},  // ZWNJ between dual-joining letters
        HostCase{"a\u200Cb", std::nullopt}, HostCase{"\u2603.net", "xn--n3h.net"},
        HostCase{"i\u2764.ws", "xn--i-7iq.ws"}, HostCase{"\U0001F4A9", "xn--ls8h"},
        HostCase{"\u1E9E.de", "ss.de"}, HostCase{"\u03A3.gr", "xn--4xa.gr"},
        HostCase{"\u03C2.gr", "xn--3xa.gr"}, HostCase{"G\u00D6\u00DFER", "xn--ger-5ka8i"},
        HostCase{"a\u3002b\uFF0Ec\uFF61d", "a.b.c.d"}, HostCase{"a\u00ADb", "ab"},
        HostCase{"\u00AD", std::nullopt}, HostCase{"\u0301a", std::nullopt},
        HostCase{"a\u0301", "xn--1ca"}, HostCase{"\uFDD0x", std::nullopt},
        HostCase{"%F0%9F%92%A9", "xn--ls8h"}, HostCase{"%ff", std::nullopt},
        HostCase{"\u05D0", "xn--4db"}, HostCase{"1a.\u05D0", std::nullopt},
        HostCase{"a\u0627", std::nullopt}, HostCase{"\u0627.a1", "xn--mgb.a1"},
        HostCase{"\u0661a", std::nullopt}, HostCase{"\u0627\u0661", "xn--mgb0j"},
        HostCase{"\uFF05\uFF14\uFF11.com", std::nullopt}, HostCase{"a\u2488com", std::nullopt}));

// IPv4 in its number forms, and the "ends in a number" rule.
INSTANTIATE_TEST_SUITE_P(
    Ipv4, SpecialHostTest,
    ::testing::Values(
        HostCase{"192.168.0.1", "192.168.0.1"}, HostCase{"0xC0.0250.0.1", "192.168.0.1"},
        HostCase{"3232235521", "192.168.0.1"}, HostCase{"192.11010049", "192.168.0.1"},
        HostCase{"192.168.1", "192.168.0.1"}, HostCase{"0x7f.1", "127.0.0.1"},
        HostCase{"0x", "0.0.0.0"}, HostCase{"0X1.0x.0", "1.0.0.0"}, HostCase{"1.2.3.4.", "1.2.3.4"},
        HostCase{"4294967295", "255.255.255.255"}, HostCase{"4294967296", std::nullopt},
        HostCase{"1.2.3.256", std::nullopt}, HostCase{"256.1.1", std::nullopt},
        HostCase{"1.2.3.4.5", std::nullopt}, HostCase{"09", std::nullopt},
        HostCase{"foo.09", std::nullopt}, HostCase{"foo.0x", std::nullopt},
        HostCase{"foo.1.2", std::nullopt}, HostCase{"1.2.3.09a", "1.2.3.09a"},
        HostCase{"0x100000000", std::nullopt},
        HostCase{"0000000000000000000000000000001", "0.0.0.1"}, HostCase{"1..2", std::nullopt},
        HostCase{"\uFF10\uFF38\uFF43\uFF10", "0.0.0.192"}));

// IPv6 parsing and the compressed serialization.
INSTANTIATE_TEST_SUITE_P(
    Ipv6, SpecialHostTest,
    ::testing::Values(
        HostCase{"[::1]", "[::1]"}, HostCase{"[0:0:0:0:0:0:0:0]", "[::]"},
        HostCase{"[1:0:0:2::3:0]", "[1::2:0:0:3:0]"}, HostCase{"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
        HostCase{"[FFFF::A]", "[ffff::a]"}, HostCase{"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
        HostCase{"[::ffff:1.2.3.4]", "[::ffff:102:304]"},
        HostCase{"[0:1:0:1:0:1:0:1]", "[0:1:0:1:0:1:0:1]"}, HostCase{"[::1.2.3]", std::nullopt},
        HostCase{"[::0.0.0.256]", std::nullopt}, HostCase{"[1::2::3]", std::nullopt},
        HostCase{"[1:2:3:4:5:6:7:8:9]", std::nullopt}, HostCase{"[::01.2.3.4]", std::nullopt},
        HostCase{"[12345::]", std::nullopt}, HostCase{"[:1]", std::nullopt},
        HostCase{"[1:]", std::nullopt}, HostCase{"[]", std::nullopt},
        HostCase{"[::", std::nullopt}));

// The scheme "sc" is not special, so the host gets no IDNA mapping and no lowercasing; its
// non-ASCII bytes are only percent-encoded, C3 B1 becoming "%C3%B1".
TEST(OpaqueHost, IsPercentEncodedAndKeepsItsCase) {
    const auto url = parse("sc://\xC3\xB1.ExAmPlE:8/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->hostname(), "%C3%B1.ExAmPlE");
    EXPECT_EQ(url->port(), "8");
    // A space and "<" are forbidden in a host and make the parse fail; they are not
    // percent-encoded as they would be in a path.
    EXPECT_FALSE(parse("sc://a b/"));
    EXPECT_FALSE(parse("sc://a<b/"));
    // A percent sign without two hex digits is kept as it stands in an opaque host. In a special
    // URL the host is percent-decoded first and a remaining "%" is forbidden.
    EXPECT_EQ(parse("sc://a%zz/")->hostname(), "a%zz");
}

// The comparison with "localhost" comes after lowercasing, so the capitals make no difference.
// Other host names are kept.
TEST(FileHost, LocalhostBecomesEmpty) {
    EXPECT_EQ(parse("file://LOCALHOST/etc")->href(), "file:///etc");
    EXPECT_EQ(parse("file://host/share")->hostname(), "host");
    // A drive letter where the host would be is taken as the start of the path: the host stays
    // empty and "C|" is normalized to "C:".
    EXPECT_EQ(parse("file://C|/x")->href(), "file:///C:/x");
}

} // namespace
} // namespace tramil::url
