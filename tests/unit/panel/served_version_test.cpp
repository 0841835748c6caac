/*
 * Checks which version documents parse_served accepts, as an object or as an array of four values,
 * and which it refuses with nullopt. Expected values are built by served() and compared member by
 * member through same().
 */
#include "panel/served_version.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

struct ServedCase {
    std::string document;
    std::optional<Served> expected;
};

// Takes the values in the order of the array form: code, version, run, settled. What is left out
// stays absent, which is not the same as empty or false.
Served served(std::string code, std::optional<std::string> version = std::nullopt,
              std::optional<std::string> run = std::nullopt,
              std::optional<bool> settled = std::nullopt) {
    return Served{std::move(code), std::move(version), std::move(run), settled};
}

// The optionals are compared as they are, so an absent `settled` differs from an explicit false or
// true.
bool same(const Served& a, const Served& b) {
    return a.code == b.code && a.version == b.version && a.run == b.run && a.settled == b.settled;
}

TEST(ParseServed, ReadsTheObjectAndTheArrayFormsAndRefusesTheRest) {
    const ServedCase cases[] = {
        {R"({"code":"abc123","version":"2.1.0","run":"r-1","settled":true})",
         served("abc123", "2.1.0", "r-1", true)},
        {R"({"code":"abc123"})", served("abc123")},
        {R"({"settled":false,"run":"r","code":"c"})", served("c", std::nullopt, "r", false)},
        {R"({"code":"c","version":null,"run":null,"settled":null})", served("c")},
        {R"({"code":"c","other":[1,2],"build":{"x":1}})", served("c")},
        {R"({"code":"c","n":123456789012345678901234567890,"m":-9223372036854775809,)"
         R"("f":[1e400,-1e400],"s":"\ud83d"})",
         served("c")},
        {R"({"code":"c\ud83d","version":"\udc00"})", served("c\xEF\xBF\xBD", "\xEF\xBF\xBD")},
        {R"({"code":""})", served("")},
        {R"({"code":"código-ñ"})", served("código-ñ")},
        {R"(["c","1.0","r",false])", served("c", "1.0", "r", false)},
        {R"(["c",null,null,null])", served("c")},
        // refused
        {R"({"version":"1.0"})", std::nullopt}, // no code
        {R"({"code":null})", std::nullopt},     // code is required
        {R"({"code":7})", std::nullopt},
        {R"({"code":1e400})", std::nullopt},
        {R"({"code":"c","settled":123456789012345678901234567890})", std::nullopt},
        {R"({"code":"c","version":2})", std::nullopt},
        {R"({"code":"c","run":true})", std::nullopt},
        {R"({"code":"c","settled":"no"})", std::nullopt},
        {R"({"code":"c","code":"d"})", std::nullopt}, // a repeated member
        {R"(["c","1.0","r"])", std::nullopt},         // three values
        {R"(["c","1.0","r",true,1])", std::nullopt},  // five values
        {R"([null,"1.0","r",true])", std::nullopt},
        {R"("c")", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {R"({"code":"c"} trailing)", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const auto& [document, expected] : cases) {
        std::optional<Served> got = parse_served(document);
        // Has to stop the test on a mismatch, because *expected is read below whenever a value was
        // parsed.
        ASSERT_EQ(got.has_value(), expected.has_value()) << document;
        if (got) {
            EXPECT_TRUE(same(*got, *expected)) << document;
        }
    }
}

// Absent and true both count as settled; an explicit false is the one value that does not.
TEST(Served, AbsentSettledCountsAsSettled) {
    EXPECT_TRUE(served("c").is_settled());
    EXPECT_TRUE(served("c", {}, {}, true).is_settled());
    EXPECT_FALSE(served("c", {}, {}, false).is_settled());
}

} // namespace
} // namespace tramil
