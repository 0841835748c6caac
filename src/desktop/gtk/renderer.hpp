// The renderer choice applied to WebKit: what the machine's graphics offer, found out once the
// display is open, and the variable that turns the DMA-BUF renderer off, set only for as long as
// WebKit needs to read it so that the programs Tramil starts inherit the user's environment.
#pragma once

#include "desktop/renderer_choice.hpp"

#include <gtk/gtk.h>

namespace tramil::desktop::gtk {

GraphicsFacts detect_graphics(GdkDisplay* display);

class RendererSetting {
  public:
    // Decides, logs the choice and sets the variable when the DMA-BUF renderer goes off. Call
    // before the first web view exists.
    void apply(GdkDisplay* display);
    // Removes the variable again once the first web view exists (WebKit has read it by then).
    void release();

  private:
    bool set_ = false;
};

} // namespace tramil::desktop::gtk
