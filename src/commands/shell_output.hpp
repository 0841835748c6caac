// Reading what the user's login shell prints: the marker line that carries its PATH, and the
// first line of `command -v`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

// Scans the output for the first line that starts with PATH_MARKER and ends with a line break;
// only such a line is kept in memory. The answer is what follows the marker, as valid UTF-8
// (ill-formed sequences become U+FFFD) without trailing white space.
class MarkerLineScanner {
  public:
    // The next bytes of output, in any pieces; the answer once the marker line has ended, and
    // nothing before (or after: the scan ends with the first answer).
    std::optional<std::string> feed(std::string_view bytes);

  private:
    std::string head_; // the first bytes of the current line, up to the marker's length
    std::string rest_; // what follows the marker on a marker line
    bool answered_ = false;
};

// The first line of `output` (without its line break and a carriage return before it), as valid
// UTF-8 without surrounding white space.
std::string first_output_line(std::string_view output);

// `text` (valid UTF-8) without trailing Unicode white space.
std::string_view trim_end(std::string_view text);

} // namespace tramil
