/*
 * Feeds parse_page_identity JSON answers shaped like the array that HEALTH_SCRIPT returns and
 * checks which values survive. An unusable meta value is dropped alone, while a wrong shape or
 * type refuses the whole answer. The hold text is handled apart: it is cut to a length and decides
 * whether a reload is held back.
 */
#include "panel/page_identity.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tramil {
namespace {

using nlohmann::json;

// The address and ready state come last here so that they can have defaults, but first in the
// array, as in the script. The json parameters let a test pass nullptr for a JSON null.
std::string answer(json code, json version, json run, json hold,
                   std::string href = "http://localhost:3460/", std::string ready = "complete") {
    return json::array({href, ready, code, version, run, hold}).dump();
}

TEST(HealthScript, IsTheFixedText) {
    // The parser depends on the order of the array that ends this text, so a change to that order
    // needs a matching change there and in answer().
    EXPECT_EQ(HEALTH_SCRIPT,
              "(() => { const m = (n) => "
              "document.querySelector(`meta[name=\"panel-${n}\"]`)?.content ?? null; let hold = "
              "null; try { if (typeof window.__panelHold === 'function') hold = "
              "String(window.__panelHold()); } catch { hold = null; } return [location.href, "
              "document.readyState, m('code'), m('version'), m('run'), hold]; })()");
}

TEST(MetaValue, CountsOnlyShortRunsOfLettersDigitsDotsDashesAndPluses) {
    // The limit is 40 characters, with 1 as the minimum. The whole value must fit, so a trailing
    // newline spoils it, and an underscore is refused.
    const std::pair<std::string, bool> cases[] = {
        {"a", true},
        {"1.0.0-beta+7", true},
        {"ABCdef0123", true},
        {std::string(40, 'x'), true},
        {std::string(41, 'x'), false},
        {"", false},
        {"1.0 beta", false},
        {"1_0", false},
        {"v/1", false},
        {"versión", false},
        {"a\n", false},
    };
    for (const auto& [value, usable] : cases) {
        EXPECT_EQ(is_usable_meta_value(value), usable) << "«" << value << "»";
    }
}

TEST(PageIdentity, KeepsUsableMetaValuesAndDropsTheOthers) {
    // The space spoils the version and the run is one character over the limit, yet the code
    // beside them is kept.
    std::optional<PageIdentity> page =
        parse_page_identity(answer("abc123", "1.0 beta", std::string(41, 'r'), nullptr));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->href, "http://localhost:3460/");
    EXPECT_EQ(page->ready_state, "complete");
    EXPECT_EQ(page->code, "abc123");
    EXPECT_EQ(page->version, std::nullopt);
    EXPECT_EQ(page->run, std::nullopt);
    EXPECT_EQ(page->hold, std::nullopt);
    EXPECT_FALSE(page->holds_reload());

    page = parse_page_identity(answer(nullptr, "", "r-2", "", "http://x/", "interactive"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->code, std::nullopt);
    EXPECT_EQ(page->version, std::nullopt); // empty content counts as absent
    EXPECT_EQ(page->run, "r-2");
    EXPECT_EQ(page->ready_state, "interactive");
    // Empty text is kept as a hold that is present, unlike null, but it does not hold back a
    // reload.
    EXPECT_EQ(page->hold, "");
    EXPECT_FALSE(page->holds_reload());
}

TEST(PageIdentity, CutsTheHoldToItsFirst80Characters) {
    // The cut counts code points. In the last case 79 letters and two emoji make 81 characters;
    // the first emoji is kept whole, giving 80 characters in 83 bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"subiendo", "subiendo"},
        {std::string(80, 'a'), std::string(80, 'a')},
        {std::string(81, 'a'), std::string(80, 'a')},
        // characters, not bytes: 100 two-byte characters keep 80 (160 bytes)
        {[] {
             std::string s;
             for (int i = 0; i < 100; ++i)
                 s += "ñ";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 80; ++i)
                 s += "ñ";
             return s;
         }()},
        {std::string(79, 'a') + "😀😀", std::string(79, 'a') + "😀"},
    };
    for (const auto& [hold, kept] : cases) {
        std::optional<PageIdentity> page = parse_page_identity(answer("c", "v", "r", hold));
        ASSERT_TRUE(page) << hold;
        EXPECT_EQ(page->hold, kept);
        EXPECT_TRUE(page->holds_reload());
    }
}

TEST(PageIdentity, ReadsALoneSurrogateAsTheReplacementCharacter) {
    // A page that cuts its hold text in the middle of an emoji, as String.slice does.
    std::optional<PageIdentity> page = parse_page_identity(
        R"(["http://localhost:3460/\ud83d","complete","c","v","r","subiendo \ud83d"])");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->href, "http://localhost:3460/\xEF\xBF\xBD");
    EXPECT_EQ(page->hold, "subiendo \xEF\xBF\xBD");
    // Numbers too large for an integer or a double are still numbers where text or null is
    // required, so they refuse the answer.
    EXPECT_FALSE(parse_page_identity(
        R"(["http://localhost:3460/","complete",123456789012345678901234567890,"v","r",null])"));
    EXPECT_FALSE(
        parse_page_identity(R"(["http://localhost:3460/","complete","c",1e400,"r",null])"));
}

TEST(PageIdentity, RefusesAnythingButTheScriptsSixValues) {
    // Five or seven entries are refused as well as wrong types. The address must be text, while
    // null is allowed for the hold; a boolean is not, since the script turns a hold into a string.
    const std::string cases[] = {
        "null",
        "\"texto\"",
        R"({"href":"http://x/"})",
        json::array({"http://x/", "complete", "c", "v", "r"}).dump(),
        json::array({"http://x/", "complete", "c", "v", "r", nullptr, nullptr}).dump(),
        json::array({nullptr, "complete", "c", "v", "r", nullptr}).dump(),
        json::array({"http://x/", 4, "c", "v", "r", nullptr}).dump(),
        json::array({"http://x/", "complete", 1, "v", "r", nullptr}).dump(),
        json::array({"http://x/", "complete", "c", "v", "r", false}).dump(),
        "[",
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(parse_page_identity(text)) << text;
    }
}

} // namespace
} // namespace tramil
