/*
 * Tests the check that decides whether a page may call a desktop command. It weighs the enabled
 * capabilities, the address of the shown page, the origin reported with the call and the command's
 * name. The origin derived from an address is tested by itself first, since the check compares it
 * with the reported one.
 */
#include "app/build_config.hpp"
#include "desktop/command_admission.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tramil::desktop {
namespace {

TEST(PageOrigin, IsWhatThePageReadsFromLocationOrigin) {
    struct Case {
        std::string_view address, origin;
    };
    // Scheme and host come back in lower case. Port 80 is dropped because it is the default of
    // http, while tramil has no default port and keeps its :8. An address without a usable origin
    // gives an empty string.
    const Case cases[] = {
        {"http://localhost:3460/biblioteca?x=1", "http://localhost:3460"},
        {"HTTP://LOCALHOST:80/", "http://localhost"},
        {"tramil://localhost/index.html", "tramil://localhost"},
        {"tramil://localhost:8/", "tramil://localhost:8"},
        {"about:blank", ""},
        {"data:text/html,x", ""},
        {"file:///etc/passwd", ""},
        {"tramil:///", ""},
        {"", ""},
        {"no es una dirección", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_origin(c.address), c.origin) << c.address;
    }
}

TEST(AdmitsCall, TheReportedOriginMustBeThatOfTheShownPage) {
    const std::vector<Capability>& enabled = build_config::capabilities();
    EXPECT_TRUE(admits_call(enabled, "main", "http://localhost:3460/", "http://localhost:3460",
                            "open_agent"));
    // A frame of another origin cannot borrow the page's address, nor the page its frame's.
    EXPECT_FALSE(admits_call(enabled, "main", "http://localhost:3460/", "http://127.0.0.2:3460",
                             "open_agent"));
    EXPECT_FALSE(admits_call(enabled, "main", "http://127.0.0.2:3460/", "http://localhost:3460",
                             "open_agent"));
    // Both origins are empty here and so agree, yet the call is refused: equality alone does not
    // admit it.
    EXPECT_FALSE(admits_call(enabled, "main", "about:blank", "", "open_agent"));
    // The origins match, but this page is not granted this command.
    EXPECT_FALSE(
        admits_call(enabled, "main", "http://localhost:3460/", "http://localhost:3460", "retry"));
}

TEST(AdmitsCall, OnlyTheCapabilitiesItIsGivenCount) {
    // A copy, because capabilities are erased from it below.
    std::vector<Capability> enabled = build_config::capabilities();
    // Both calls pass with the full list, so the refusal after the erase can only come from the
    // capability that was taken out.
    ASSERT_TRUE(admits_call(enabled, "main", "http://localhost:3460/", "http://localhost:3460",
                            "show_in_finder"));
    ASSERT_TRUE(
        admits_call(enabled, "main", "tramil://localhost/", "tramil://localhost", "boot_status"));

    std::erase_if(enabled, [](const Capability& c) { return c.identifier == "panel"; });
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_FALSE(admits_call(enabled, "main", "http://localhost:3460/", "http://localhost:3460",
                             "show_in_finder"));
    EXPECT_TRUE(
        admits_call(enabled, "main", "tramil://localhost/", "tramil://localhost", "boot_status"));

    EXPECT_FALSE(admits_call({}, "main", "tramil://localhost/", "tramil://localhost", "retry"));
}

} // namespace
} // namespace tramil::desktop
