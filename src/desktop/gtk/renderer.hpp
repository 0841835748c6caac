// The renderer choice applied to WebKit: what the machine's graphics offer, found out before
// the toolkit opens the display, and the variables that turn the DMA-BUF renderer and GTK's GL
// off, set in this process only: the programs Tramil starts inherit the user's environment.
#pragma once

#include "desktop/gtk/renderer_choice.hpp"

#include <string>

namespace tramil::desktop::gtk {

// From the environment as start-up read it, /dev/dri, and on X11 with a render node a short
// look at the X server's extensions.
GraphicsFacts detect_graphics();

class RendererSetting {
  public:
    // Decides, and sets the variables when the DMA-BUF renderer goes off. Call before any other
    // thread runs, before the toolkit opens the display and before the first web view exists.
    void apply();
    // Logs the choice, once; called when the first web view exists.
    void log_choice();

  private:
    std::string line_;
};

} // namespace tramil::desktop::gtk
