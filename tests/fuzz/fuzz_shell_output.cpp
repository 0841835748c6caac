// The login shell's output: the marker line is found whatever the pieces the output arrives in,
// its answer is valid UTF-8, and the first line of `command -v` is valid UTF-8 and trimmed.
#include "commands/shell_env.hpp"
#include "commands/shell_output.hpp"
#include "fuzz_check.hpp"
#include "platform/text/unicode.hpp"

using namespace tramil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the size of the pieces.
    std::size_t piece = 1 + data[0] % 16;
    std::string_view output = fuzz::as_text(data + 1, size - 1);

    MarkerLineScanner whole;
    std::optional<std::string> at_once = whole.feed(output);
    MarkerLineScanner pieces;
    std::optional<std::string> in_pieces;
    for (std::size_t at = 0; at < output.size() && !in_pieces; at += piece) {
        in_pieces = pieces.feed(output.substr(at, piece));
    }
    fuzz::require(at_once == in_pieces, "the answer depends on how the output arrives");
    if (at_once) {
        fuzz::require(text::is_valid_utf8(*at_once), "an answer is not valid UTF-8");
        fuzz::require(trim_end(*at_once) == *at_once, "an answer ends with white space");
        std::string path = launcher_path_value(std::nullopt, "/home/usuario", at_once);
        fuzz::require(text::is_valid_utf8(path), "a launcher PATH is not valid UTF-8");
    }
    std::string line = first_output_line(output);
    fuzz::require(text::is_valid_utf8(line), "a first line is not valid UTF-8");
    fuzz::require(line.find('\n') == std::string::npos, "a first line holds a line break");
    return 0;
}
