#include "commands/caller_check.hpp"
#include "support/result_text.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tramil {
namespace {

struct Case {
    std::string_view panel_url; // PANEL_URL as given
    std::optional<std::string_view> caller;
    bool admitted;
};

TEST(CallerCheck, OnlyPagesOfThePanelsOriginGoOn) {
    const Case cases[] = {
        {"", "http://localhost:3460/", true},
        {"", "http://localhost:3460/biblioteca/canal?x=1#video", true},
        {"", "http://LOCALHOST:3460", true},
        // Credentials do not change the origin; the permission layer refuses such pages anyway.
        {"", "http://user:pw@localhost:3460/", true},
        {"", "http://127.0.0.1:3460/", false},
        {"", "http://[::1]:3460/", false},
        {"", "http://localhost:3461/", false},
        {"", "http://localhost/", false},
        {"", "https://localhost:3460/", false},
        {"", "tramil://localhost/", false},
        {"", "about:blank", false},
        {"", "", false},
        {"", "no es una dirección", false},
        {"", std::nullopt, false},
        // An override in force: its origin, not the default one.
        {"http://127.0.0.1:4000", "http://127.0.0.1:4000/x", true},
        {"http://127.0.0.1:4000", "http://localhost:4000/", false},
        {"http://127.0.0.1:4000", "http://localhost:3460/", false},
        // A missing port counts as the scheme's default.
        {"http://localhost", "http://localhost:80/", true},
        {"http://localhost:80", "http://localhost/", true},
        // An invalid address admits nobody.
        {"https://localhost:3460", "https://localhost:3460/", false},
        {"https://localhost:3460", "http://localhost:3460/", false},
        {"http://evil.com", "http://evil.com/", false},
    };
    for (const Case& c : cases) {
        ResolvedPanel panel = resolve_panel_address(c.panel_url);
        std::optional<std::string> refusal =
            failure_text(check_panel_caller(panel.address, c.caller));
        if (c.admitted) {
            EXPECT_FALSE(refusal.has_value())
                << c.panel_url << " / " << c.caller.value_or("(unreadable)");
        } else {
            EXPECT_EQ(refusal, "Solo el panel puede pedir esto.")
                << c.panel_url << " / " << c.caller.value_or("(unreadable)");
        }
    }
}

} // namespace
} // namespace tramil
