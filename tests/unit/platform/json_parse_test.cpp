/*
 * Checks json::parse and json::parse_in_place on text at the edges of what simdjson takes: numbers
 * beyond a double, unpaired surrogate escapes, broken grammar and very deep nesting. The tables go
 * through read_back, which parses the same text by both entry points and gives one string, so a
 * row also checks that the two agree. The rewriting step, within_parser_limits, is tested on its
 * own for the exact text it produces.
 */
#include "platform/json/parse.hpp"

#include <gtest/gtest.h>
#include <string>

namespace tramil {
namespace {

std::string written_back(simdjson::error_code error, simdjson::dom::element root) {
    if (error) {
        return std::string("error: ") + simdjson::error_message(error);
    }
    return simdjson::to_string(root);
}

// The document as simdjson writes it back, or the parser's error. Read both from a view and in
// place, which must agree and leave the text as it was.
std::string read_back(std::string_view text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    std::string from_view = written_back(json::parse(parser, text, root), root);

    std::string in_place(text);
    in_place.shrink_to_fit(); // no room past the end, so the reader has to make some
    // The first result is already a string, so root can be filled again; an element is good only
    // while the parser that made it lives and has not parsed anything else.
    simdjson::dom::parser own_parser;
    std::string from_place = written_back(json::parse_in_place(own_parser, in_place, root), root);
    EXPECT_EQ(from_place, from_view) << text;
    // This holds for refused text too: the string has to come back unchanged even when parsing
    // fails.
    EXPECT_EQ(in_place, text);
    return from_view;
}

struct ReadCase {
    std::string text;
    std::string expected;
};

TEST(JsonParse, ReadsEveryNumberAndEscapeTheGrammarAllows) {
    const ReadCase cases[] = {
        {"[1,-2,3.5,18446744073709551615,-9223372036854775808]",
         "[1,-2,3.5,18446744073709551615,-9223372036854775808]"},
        {"[123456789012345678901234567890]", "[1.2345678901234568e+29]"},
        {"[18446744073709551616,-9223372036854775809]",
         "[1.8446744073709552e+19,-9.223372036854776e+18]"},
        {"[1e400,-1e400,1E+400,0.0001e312]",
         "[1.7976931348623157e+308,-1.7976931348623157e+308,1.7976931348623157e+308,1e+308]"},
        {"[1e-400,-1e-400,123e-999999999999999999999]", "[0.0,-0.0,0.0]"},
        {"[1" + std::string(400, '0') + "]", "[1.7976931348623157e+308]"},
        {"[0." + std::string(400, '0') + "1]", "[0.0]"},
        {R"(["\ud83d"])", "[\"\xEF\xBF\xBD\"]"},
        {R"(["a\udc00b","\ud83d\ud83d\ude00"])", "[\"a\xEF\xBF\xBD"
                                                 "b\",\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"]"},
        {R"(["\ud83d\ude00","\\ud83d"])", "[\"\xF0\x9F\x98\x80\",\"\\\\ud83d\"]"},
        {R"({"\ud83d":1e400})", "{\"\xEF\xBF\xBD\":1.7976931348623157e+308}"},
        // digits inside strings are never numbers
        {R"(["123456789012345678901234567890","\ud83d 1e400"])",
         "[\"123456789012345678901234567890\",\"\xEF\xBF\xBD 1e400\"]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_back(c.text), c.expected) << c.text;
    }
}

TEST(JsonParse, StillRefusesWhatTheGrammarRefuses) {
    // Several rows put a grammar error beside a huge number or a lone surrogate, so that mending
    // the one cannot hide the other.
    const std::string_view refused[] = {
        "[01234567890123456789012345678901]",
        "[-123456789012345678901234567890abc]",
        "[--123456789012345678901234567890]",
        "[1.e400]",
        "[.5, 1e400]",
        "[1e400",
        R"(["\ud83d\x"])",
        R"(["\ud83d)",
        R"(["\u12"])",
        R"(["\ud83d" 1e400])",
        "[1e400] 1",
        "\"\xff\" ",
        "",
        std::string_view(), // no data at all
        "nonsense",
    };
    for (const auto& text : refused) {
        // With position 0, rfind looks only at the start; any other result means the text was
        // read.
        EXPECT_EQ(read_back(text).rfind("error: ", 0), 0u) << text;
    }
}

TEST(JsonParse, RewritesOnlyWhatTheParserCannotRead) {
    // nullopt says that the text can go to the parser as it is.
    EXPECT_EQ(json::within_parser_limits(R"({"a":[1,2.5e3,"\ud83d\ude00"]})"), std::nullopt);
    EXPECT_EQ(json::within_parser_limits(R"({"a":"\ud83d", "b": 1e400})"),
              R"({"a":"\ufffd", "b": 1.7976931348623157e308})");
}

TEST(JsonParse, RefusesNestingBeyondTheParserDepthWithoutRecursing) {
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(read_back(deep),
              std::string("error: ") + simdjson::error_message(simdjson::DEPTH_ERROR));
    // The lone surrogate at the bottom takes the same depth through the rewriting step as well.
    std::string deep_with_escape =
        std::string(200000, '[') + R"("\ud83d")" + std::string(200000, ']');
    EXPECT_EQ(read_back(deep_with_escape),
              std::string("error: ") + simdjson::error_message(simdjson::DEPTH_ERROR));
}

} // namespace
} // namespace tramil
