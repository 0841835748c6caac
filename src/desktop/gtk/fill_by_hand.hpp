// Full screen and maximized kept by the window itself, for a display where no window manager
// carries them out: which of the two are on, where the window was before either, and where each
// request puts it. Full screen covers the monitor and wins over maximized, which covers the
// monitor's work area; turning the last one off puts the window back where it was.
#pragma once

#include <string>

namespace tramil::desktop::gtk {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

enum class Fill { FullScreen, Maximized };

class FillByHand {
  public:
    bool fullscreen() const { return fullscreen_; }
    bool maximized() const { return maximized_; }
    bool filled() const { return fullscreen_ || maximized_; }
    // Where the window was before it filled; meaningful while filled().
    Rect before() const { return before_; }

    // Turns `which` the other way for a window that is at `now` on a monitor with the given
    // geometry and work area; returns where the window goes.
    Rect toggle(Fill which, Rect now, Rect monitor, Rect work_area);

  private:
    bool fullscreen_ = false;
    bool maximized_ = false;
    Rect before_;
};

// The log line of a request carried out by hand: `which` turned on or off, the window put at
// `place`.
std::string fill_by_hand_line(Fill which, bool on, Rect place);

} // namespace tramil::desktop::gtk
