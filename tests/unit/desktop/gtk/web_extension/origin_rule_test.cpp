// One table of origin cases through both halves of the navigation policy: the application's
// rule (its WHATWG parser and same_origin) and the web process module's (the tuples the
// application hands it, against addresses as the engine writes them).
#include "origin_match.hpp"
#include "panel/panel_address.hpp"
#include "platform/url/url.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

struct Case {
    const char* allowed; // as the application is given it
    const char* loaded;  // as the engine writes it
    bool same;
};

constexpr Case CASES[] = {
    {"http://localhost:3460/", "http://localhost:3460/canales?x=1", true},
    {"http://localhost:3460", "http://localhost:3460/", true},
    {"http://LOCALHOST:3460/", "http://localhost:3460/", true},
    {"http://localhost:3460/", "http://localhost:3461/", false},
    {"http://localhost:3460/", "https://localhost:3460/", false},
    {"http://localhost:3460/", "http://127.0.0.1:3460/", false},
    {"http://localhost:3460/", "http://ana:clave@localhost:3460/", true},
    {"http://localhost:80/", "http://localhost/", true},
    {"http://localhost/", "http://localhost:80/", true},
    {"https://localhost/", "https://localhost:443/", true},
    {"https://localhost:443/", "https://localhost/", true},
    {"http://localhost/", "http://localhost:443/", false},
    {"http://[::1]:3460/", "http://[::1]:3460/", true},
    {"http://[0:0::1]:3460/", "http://[::1]:3460/", true},
    {"http://[::1]:3460/", "http://[::2]:3460/", false},
    {"http://127.1:3460/", "http://127.0.0.1:3460/", true},
    {"http://0x7f.1:3460/", "http://127.0.0.1:3460/", true},
    {"http://bücher.example/", "http://xn--bcher-kva.example/", true},
    {"http://localhost./", "http://localhost/", false},
    {"tramil://localhost/", "tramil://localhost/index.html", true},
    {"tramil://localhost/", "tramil://otro/", false},
    {"tramil://localhost/", "tramil://localhost:80/", false},
    {"http://localhost:3460/", "tramil://localhost:3460/", false},
    {"http://localhost:3460/", "data:text/html,hola", false},
    {"http://localhost:3460/", "about:blank", false},
    {"http://localhost:3460/", "blob:http://localhost:3460/0f1e", false},
    {"http://localhost:3460/", "javascript:alert(1)", false},
    {"http://localhost:3460/", "file:///etc/hostname", false},
    {"ftp://localhost/", "ftp://localhost:21/", true},
};

TEST(OriginRule, TheApplicationAndTheModuleAgreeOnEveryCase) {
    for (const Case& c : CASES) {
        std::optional<url::Url> allowed = url::parse(c.allowed);
        std::optional<url::Url> loaded = url::parse(c.loaded);
        ASSERT_TRUE(allowed && loaded) << c.allowed << " " << c.loaded;
        EXPECT_EQ(same_origin(*loaded, *allowed), c.same)
            << "application: " << c.allowed << " " << c.loaded;

        std::optional<url::OriginTuple> tuple = url::origin_tuple(*allowed);
        ASSERT_TRUE(tuple) << c.allowed;
        std::vector<web_extension::Origin> handed{{tuple->scheme, tuple->host, tuple->port}};
        // The engine writes the canonical form, which the application's parser also gives.
        EXPECT_EQ(web_extension::origin_in(loaded->href().c_str(), handed), c.same)
            << "module: " << c.allowed << " " << loaded->href();
    }
}

TEST(OriginRule, TheModuleReadsTheTuplesAsTheApplicationSendsThem) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ssi)"));
    g_variant_builder_add(&builder, "(ssi)", "tramil", "localhost", -1);
    g_variant_builder_add(&builder, "(ssi)", "http", "[::1]", 3460);
    GVariant* data = g_variant_ref_sink(g_variant_builder_end(&builder));
    std::vector<web_extension::Origin> origins = web_extension::origins_from(data);
    g_variant_unref(data);
    ASSERT_EQ(origins.size(), 2U);
    EXPECT_EQ(origins[0], (web_extension::Origin{"tramil", "localhost", -1}));
    EXPECT_EQ(origins[1], (web_extension::Origin{"http", "[::1]", 3460}));

    GVariant* other = g_variant_ref_sink(g_variant_new_strv(nullptr, 0));
    EXPECT_TRUE(web_extension::origins_from(other).empty());
    EXPECT_TRUE(web_extension::origins_from(nullptr).empty());
    g_variant_unref(other);
}

TEST(OriginRule, AddressesWithoutAHostHaveNoOrigin) {
    std::vector<web_extension::Origin> everything{{"http", "localhost", 3460}};
    for (const char* address : {"about:blank", "data:text/html,x", "javascript:1", "file:///x",
                                "mailto:ana@example.com", "no es una dirección", ""}) {
        EXPECT_FALSE(web_extension::origin_in(address, everything)) << address;
    }
    EXPECT_FALSE(web_extension::origin_in(nullptr, everything));
}

} // namespace
} // namespace tramil
