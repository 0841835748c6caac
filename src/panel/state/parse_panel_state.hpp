// Reading the panel's `api/state` body into a PanelState.
#pragma once

#include "base/result.hpp"
#include "panel/state/panel_state.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace simdjson::dom {
class parser;
}

namespace tramil {

// Reads the whole response body: the state or, when the document cannot be read, an error whose
// message is the reader's description of why. The reading is tolerant (unknown keys, absent fields
// and most nulls are fine) but a document that does not fit is refused as a whole, never half read.
Result<PanelState> parse_panel_state(std::string_view text);

// Reads one document after another, as the poller does, with the parser's buffers kept from one
// document to the next: allocating and touching them again is most of the cost of a large one.
class PanelStateReader {
  public:
    PanelStateReader();
    ~PanelStateReader();
    PanelStateReader(PanelStateReader&&) noexcept;
    PanelStateReader& operator=(PanelStateReader&&) noexcept;

    // What parse_panel_state(body) gives. `body` is read in place and left as it was, though it
    // may have been given more room.
    Result<PanelState> read(std::string& body);

    // Lets go of the buffers when they are far larger than a document of `document_bytes`
    // needs (0: none was read), so that one large library does not keep its memory.
    void fit(std::size_t document_bytes);

    // The largest document the buffers hold now, in bytes; 0 once let go.
    std::size_t capacity() const;

  private:
    std::unique_ptr<simdjson::dom::parser> parser_;
};

} // namespace tramil
