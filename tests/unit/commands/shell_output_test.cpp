/*
 * Feeds sample shell output to a scanner that keeps what it has seen between calls, and expects
 * the same answer however the text is cut. The one-shot function that takes the first line of
 * plain output is tested beside it.
 */
#include "commands/shell_env.hpp"
#include "commands/shell_output.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

TEST(MarkerLineScanner, FindsTheFirstEndedMarkerLineInAnyPieces) {
    const std::string marker(PATH_MARKER);
    struct Case {
        std::string output;
        std::optional<std::string> answer;
    } cases[] = {
        {"hola\n" + marker + "/usr/bin:/bin\nresto\n", "/usr/bin:/bin"},
        {marker + "/a \t\r\n", "/a"},
        {"x" + marker + "/no\n" + marker + "/si\n", "/si"},
        {marker + "/a\xff/b\n", "/a\xEF\xBF\xBD/b"},
        {marker + "/sin/fin", std::nullopt},
        {"nada\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // One-byte pieces split the output between all its bytes, \r from \n included; the last
        // size gives it in a single call.
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, c.output.size()}) {
            MarkerLineScanner scanner;
            std::optional<std::string> answer;
            for (std::size_t at = 0; at < c.output.size() && !answer; at += piece) {
                answer = scanner.feed(std::string_view(c.output).substr(at, piece));
            }
            EXPECT_EQ(answer, c.answer) << c.output << " in pieces of " << piece;
            if (answer) { // the scan ends with the first answer
                EXPECT_EQ(scanner.feed(marker + "/otra\n"), std::nullopt);
            }
        }
    }
}

TEST(FirstOutputLine, TakesTheFirstLineTrimmed) {
    EXPECT_EQ(first_output_line("  /usr/local/bin/claude\r\nmore\n"), "/usr/local/bin/claude");
    // No line end is needed here, unlike in the scanner, and a stray 0xFF byte becomes U+FFFD.
    EXPECT_EQ(first_output_line("/a\xff"), "/a\xEF\xBF\xBD");
    EXPECT_EQ(first_output_line(""), "");
}

} // namespace
} // namespace tramil
