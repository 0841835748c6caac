// The window-state memory: size, position, maximized, decorations and full screen of each window,
// by label, in <support folder>/.window-state.json. Visibility is never kept.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tramil::desktop::gtk {

inline constexpr const char* WINDOW_STATE_FILE = ".window-state.json";

struct WindowState {
    int width = 0;
    int height = 0;
    std::optional<int> x, y;
    bool maximized = false;
    bool decorated = true;
    bool fullscreen = false;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

class WindowStateFile {
  public:
    explicit WindowStateFile(std::filesystem::path folder);

    // The saved state of one window; nothing when the file is missing or unreadable, or has no
    // usable entry for it.
    std::optional<WindowState> load(const std::string& label) const;
    // Replaces the entries of `states` and keeps the others; written to a temporary file that
    // is then renamed over the old one. Returns the error description on failure.
    std::optional<std::string> save(const std::map<std::string, WindowState>& states) const;

    std::filesystem::path path() const { return folder_ / WINDOW_STATE_FILE; }

  private:
    std::filesystem::path folder_;
};

} // namespace tramil::desktop::gtk
