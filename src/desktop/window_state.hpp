// The window-state memory: size, position, maximized, decorations and full screen of each window,
// by label, in <support folder>/.window-state.json. Visibility is never kept.
#pragma once

#include "base/result.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramil::desktop {

inline constexpr const char* WINDOW_STATE_FILE = ".window-state.json";
// A file that cannot be read as expected is renamed to this, beside itself.
inline constexpr const char* WINDOW_STATE_SET_ASIDE = ".window-state.json.unreadable";
// Larger files are not read at all.
inline constexpr std::size_t WINDOW_STATE_MAX_BYTES = 1024 * 1024;
// Entries of other windows are kept only up to this size (compact JSON) and nesting depth.
inline constexpr std::size_t FOREIGN_ENTRY_MAX_BYTES = 4096;
inline constexpr std::size_t FOREIGN_ENTRY_MAX_DEPTH = 8;
// Coordinates and sizes beyond this magnitude count as absent.
inline constexpr long long WINDOW_COORDINATE_LIMIT = 1000000;

struct WindowState {
    int width = 0;
    int height = 0;
    std::optional<int> x, y;
    bool maximized = false;
    bool decorated = true;
    bool fullscreen = false;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The entries of a window-state document, by label, each as compact JSON text.
using WindowStateEntries = std::map<std::string, std::string, std::less<>>;

// The entries of `text`, which must be one JSON object; entries larger or deeper than the limits
// above are left out, and a label given twice keeps its last value. An object whose members are
// whole but some of which cannot be read (a byte that is not UTF-8, nesting beyond the JSON
// reader's depth) keeps the others: each one left out is described in `dropped` when given.
// Nothing when the text is not such an object (malformed, cut short, or another kind of value),
// with the reason in `why` when given.
std::optional<WindowStateEntries>
read_window_state_entries(std::string_view text, std::string* why = nullptr,
                          std::vector<std::string>* dropped = nullptr);

// The members of the JSON object `text` (`"label": value`, as written), found by their commas
// and braces alone without reading the values; nothing when the text is not one object whose
// brackets and strings all close.
std::optional<std::vector<std::string_view>> object_members(std::string_view text);

// The window state an entry describes: positive `width` and `height` are required, `x` and `y`
// count only together, the flags default to not maximized, decorated and not full screen.
// Nothing when the entry is not such an object.
std::optional<WindowState> window_state_of(std::string_view entry);

// The compact JSON text of an entry.
std::string window_state_entry(const WindowState& state);

// The whole document, compact, ending with a newline.
std::string write_window_state_entries(const WindowStateEntries& entries);

// Nesting depth of a JSON text (0 for a scalar), counted without recursion.
std::size_t json_nesting_depth(std::string_view json);

class WindowStateFile {
  public:
    // A folder that is empty or relative keeps nothing: load finds nothing, save writes nothing.
    explicit WindowStateFile(std::filesystem::path folder);

    // The saved state of one window; nothing when the file is missing or unreadable, or has no
    // usable entry for it. A file that cannot be read as expected is set aside (see above) with
    // a log line, so that the next save starts afresh; an entry that cannot be read is left out
    // with a log line and the others are kept.
    std::optional<WindowState> load(const std::string& label) const;
    // Replaces the entries of `states` and keeps the others that are small enough; written
    // compactly to a temporary file that is then renamed over the old one.
    Result<void> save(const std::map<std::string, WindowState>& states) const;

    std::filesystem::path path() const { return folder_ / WINDOW_STATE_FILE; }

  private:
    // The entries of the file; empty when it is missing or was set aside. `report_dropped`: the
    // entries left out get their log line.
    WindowStateEntries read_entries(bool report_dropped) const;

    std::filesystem::path folder_;
};

} // namespace tramil::desktop
