/*
 * Picks the one wanted line out of shell output: MarkerLineScanner keeps its state between calls,
 * so a marker line may arrive split across reads, while first_output_line takes the complete text.
 */
#include "commands/shell_output.hpp"

#include "commands/shell_env.hpp"
#include "platform/text/unicode.hpp"

namespace tramil {

std::string_view trim_end(std::string_view text) {
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto c = text::decode_utf8(text, pos);
        if (!c) {
            ++pos;
            // An ill-formed byte counts as text, so trimming stops behind it.
            end = pos;
        } else if (!text::is_white_space(*c)) {
            end = pos;
        }
    }
    return text.substr(0, end);
}

std::optional<std::string> MarkerLineScanner::feed(std::string_view bytes) {
    if (answered_) {
        return std::nullopt;
    }
    for (char c : bytes) {
        // Until head_ has the marker's 15 bytes, the line is undecided and its bytes are
        // collected; after that, a line with another beginning is dropped byte by byte until its
        // line break.
        bool on_marker_line = head_.size() == PATH_MARKER.size() && head_ == PATH_MARKER;
        if (c == '\n') {
            if (on_marker_line) {
                answered_ = true;
                return std::string(trim_end(text::to_valid_utf8(rest_)));
            }
            head_.clear();
            rest_.clear();
        } else if (head_.size() < PATH_MARKER.size()) {
            head_ += c;
        } else if (on_marker_line) {
            rest_ += c;
        }
    }
    return std::nullopt;
}

std::string first_output_line(std::string_view output) {
    std::string text = text::to_valid_utf8(output);
    std::string_view line = text;
    if (std::size_t feed = line.find('\n'); feed != std::string_view::npos) {
        line = line.substr(0, feed);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
    }
    return std::string(text::trim_white_space(line));
}

} // namespace tramil
