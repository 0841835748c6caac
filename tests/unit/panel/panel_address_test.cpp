/*
 * Checks how the text of PANEL_URL becomes either a normalized local address or a refusal in
 * Spanish, with a flag telling whether the result is the default panel. The table covers the rules
 * and the environment tests add values that are not UTF-8. The rest covers how an address is shown
 * to the user, which may read the environment a second time, and when two URLs share an origin.
 */
#include "panel/panel_address.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tramil {
namespace {

std::string refused(std::string_view trimmed, std::string_view reason) {
    return "PANEL_URL («" + std::string(trimmed) + "») no es válida: " + std::string(reason) +
           ". Solo se admite una dirección como http://localhost:3460.";
}

struct Case {
    std::optional<std::string> raw;
    std::string expected; // normalized href, or the refusal message
    // Chooses how expected is read. For a refusal is_default is not compared.
    bool valid;
    bool is_default;
};

TEST(PanelAddress, ResolutionRulesInTheirOrder) {
    const std::string not_url = "no es una dirección";
    const std::string not_http = "tiene que empezar por http://";
    const std::string not_local = "tiene que ser de este ordenador (localhost)";
    const std::string no_user = "no puede llevar usuario ni contraseña";
    const Case cases[] = {
        {std::nullopt, "http://localhost:3460/", true, true},
        {"", "http://localhost:3460/", true, true},
        {"   \t ", "http://localhost:3460/", true, true},
        {"\u00A0\u3000", "http://localhost:3460/", true, true},
        {"  HTTP://LocalHost:3460/panel/x?y=1#z  ", "http://localhost:3460/", true, true},
        {"http://localhost:3460", "http://localhost:3460/", true, true},
        {"http://localhost:3460/.././", "http://localhost:3460/", true, true},
        {"http://127.0.0.1:4000", "http://127.0.0.1:4000/", true, false},
        {"http://127.0.0.1:3460", "http://127.0.0.1:3460/", true, false},
        {"http://0x7f.1:3460/", "http://127.0.0.1:3460/", true, false},
        {"http://[::1]:3460", "http://[::1]:3460/", true, false},
        {"http://[0:0::1]:3460", "http://[::1]:3460/", true, false},
        {"http://localhost", "http://localhost/", true, false},
        {"http://localhost:80/", "http://localhost/", true, false},
        {"http://localhost:3461", "http://localhost:3461/", true, false},
        {"localhost:3460", refused("localhost:3460", not_http), false, false},
        {"https://localhost:3460", refused("https://localhost:3460", not_http), false, false},
        {"ws://localhost:3460", refused("ws://localhost:3460", not_http), false, false},
        {"file:///tmp", refused("file:///tmp", not_http), false, false},
        {"http//localhost:3460", refused("http//localhost:3460", not_url), false, false},
        {"://x", refused("://x", not_url), false, false},
        {"http://", refused("http://", not_url), false, false},
        {"http://local host", refused("http://local host", not_url), false, false},
        {"http://example.com:3460", refused("http://example.com:3460", not_local), false, false},
        {"http://localhost.example.com", refused("http://localhost.example.com", not_local), false,
         false},
        {"http://127.0.0.2:3460", refused("http://127.0.0.2:3460", not_local), false, false},
        {"http://[::2]", refused("http://[::2]", not_local), false, false},
        {"http://ana@localhost:3460", refused("http://ana@localhost:3460", no_user), false, false},
        {"http://:clave@localhost:3460", refused("http://:clave@localhost:3460", no_user), false,
         false},
        {" https://x ", refused("https://x", not_http), false, false},
        {"http://localhost:99999", refused("http://localhost:99999", not_url), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw ? "«" + *c.raw + "»" : std::string("unset"));
        // The view borrows the string held in the table, which outlives the call.
        ResolvedPanel r =
            resolve_panel_address(c.raw ? std::optional<std::string_view>(*c.raw) : std::nullopt);
        // Stops the test on a mismatch, because the branches below dereference the URL or the
        // message according to c.valid.
        ASSERT_EQ(r.address.valid(), c.valid);
        if (c.valid) {
            // Path, query and fragment are dropped and the host is normalized: in 0x7f.1 the first
            // part is 127 and the last fills the other three bytes, giving 127.0.0.1. Port 80
            // disappears because it is the default for http.
            EXPECT_EQ(r.address.url()->href(), c.expected);
            EXPECT_EQ(r.is_default, c.is_default);
        } else {
            EXPECT_EQ(*r.address.message(), c.expected);
        }
    }
}

TEST(PanelAddress, HostileBytesNeverCrash) {
    // The explicit length 24 is the 22 characters of the address plus the zero byte and the x;
    // without it the string would end at the zero byte.
    std::string samples[] = {
        std::string("http://localhost:3460/\0x", 24),       std::string(100000, 'a'),
        "http://" + std::string(70000, 'x') + ":3460",      "\x01\x02http://localhost:3460\x7f",
        "http://localhost:3460/" + std::string(50000, '%'),
    };
    for (const auto& s : samples) {
        ResolvedPanel r = resolve_panel_address(std::string_view(s));
        // Either outcome is accepted for these inputs; a refusal must still begin with the usual
        // prefix.
        if (!r.address.valid()) {
            EXPECT_TRUE(r.address.message()->starts_with("PANEL_URL («"));
        }
    }
}

TEST(PanelAddress, EnvironmentValueThatIsNotUtf8MeansTheDefault) {
    // Bytes that are not UTF-8 count as no value at all, so the default is used and no refusal is
    // shown.
    testing::ScopedEnv env("PANEL_URL", std::string("http://\xff\xfe:3460"));
    ResolvedPanel r = resolve_panel_address_from_env();
    ASSERT_TRUE(r.address.valid());
    EXPECT_EQ(r.address.url()->href(), "http://localhost:3460/");
    EXPECT_TRUE(r.is_default);
}

TEST(PanelAddress, AddressTextShowsValidAddressesWithoutTrailingSlashes) {
    EXPECT_EQ(address_text(resolve_panel_address(std::nullopt).address), "http://localhost:3460");
    EXPECT_EQ(address_text(resolve_panel_address("http://[::1]:3460/x").address),
              "http://[::1]:3460");
}

TEST(PanelAddress, AddressTextRereadsTheRawValueForAnInvalidAddress) {
    const std::string raw = "  https://localhost:3460  ";
    testing::ScopedEnv env("PANEL_URL", raw);
    ResolvedPanel r = resolve_panel_address_from_env();
    ASSERT_FALSE(r.address.valid());
    EXPECT_EQ(*r.address.message(),
              refused("https://localhost:3460", "tiene que empezar por http://"));
    // The spaces around the value show that this text comes from the environment, since the
    // refusal above quotes the trimmed form.
    EXPECT_EQ(address_text(r.address), raw);
    {
        // The address was resolved earlier and is still invalid; only the variable has changed,
        // and the text changes with it.
        testing::ScopedEnv gone("PANEL_URL", std::nullopt);
        EXPECT_EQ(address_text(r.address), "");
    }
    {
        testing::ScopedEnv broken("PANEL_URL", std::string("\xff"));
        EXPECT_EQ(address_text(r.address), "");
    }
}

TEST(PanelAddress, SameOriginComparesSchemeHostAndPortOrItsDefault) {
    // Hides the Case of the enclosing namespace within this test. A missing port counts as the
    // scheme's default, so http with no port equals port 80, while tramil has no default and
    // differs from an explicit port 1. A URL with no host shares an origin with nothing, not even
    // itself.
    struct Case {
        std::string first, second;
        bool same;
    } cases[] = {
        {"http://localhost:3460/a", "http://localhost:3460/", true},
        {"http://localhost/", "http://localhost:80/", true},
        {"http://LOCALHOST:3460", "http://localhost:3460", true},
        {"http://localhost:3460", "http://localhost:3461", false},
        {"http://localhost:3460", "https://localhost:3460", false},
        {"http://localhost:3460", "http://127.0.0.1:3460", false},
        {"tramil://localhost/index.html", "tramil://localhost/", true},
        {"tramil://localhost:1/", "tramil://localhost/", false},
        {"tramil://localhost/", "http://localhost:3460/", false},
        {"about:blank", "about:blank", false}, // no host
        {"mailto:ana@localhost", "mailto:ana@localhost", false},
    };
    for (const auto& c : cases) {
        auto first = url::parse(c.first);
        auto second = url::parse(c.second);
        // Both URLs must parse before they are dereferenced, so a bad table entry fails here with
        // its text.
        ASSERT_TRUE(first && second) << c.first << " " << c.second;
        EXPECT_EQ(same_origin(*first, *second), c.same) << c.first << " vs " << c.second;
    }
}

TEST(PanelAddress, BootPageIsTheEmbeddedSchemeOnLocalhost) {
    url::Url boot = boot_page_url();
    EXPECT_EQ(boot.href(), "tramil://localhost/");
    // Both have the host localhost, but the scheme differs, so the boot page is not taken for the
    // panel.
    EXPECT_FALSE(same_origin(boot, *resolve_panel_address(std::nullopt).address.url()));
}

} // namespace
} // namespace tramil
