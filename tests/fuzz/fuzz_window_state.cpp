// The window-state document: any text gives its entries or nothing; the entries kept are small
// and shallow, the document written from them is compact and reads back to the same entries,
// and every entry reads as a window state or nothing.
#include "desktop/window_state.hpp"
#include "fuzz_check.hpp"

using namespace tramil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::as_text(data, size);
    std::optional<desktop::WindowStateEntries> entries = desktop::read_window_state_entries(input);
    if (std::optional<desktop::WindowState> state = desktop::window_state_of(input)) {
        std::optional<desktop::WindowState> again =
            desktop::window_state_of(desktop::window_state_entry(*state));
        fuzz::require(again == state, "a window state does not read back to itself");
    }
    if (!entries) {
        return 0;
    }
    for (const auto& [label, entry] : *entries) {
        fuzz::require(entry.size() <= desktop::FOREIGN_ENTRY_MAX_BYTES &&
                          desktop::json_nesting_depth(entry) <= desktop::FOREIGN_ENTRY_MAX_DEPTH,
                      "an entry too large or too deep was kept");
        (void)desktop::window_state_of(entry);
    }
    std::string written = desktop::write_window_state_entries(*entries);
    std::optional<desktop::WindowStateEntries> reread = desktop::read_window_state_entries(written);
    fuzz::require(reread.has_value(), "a written document does not read back");
    fuzz::require(reread->size() == entries->size(), "a written document lost entries");
    fuzz::require(desktop::write_window_state_entries(*reread) == written, "writing is not stable");
    return 0;
}
