// The renderer choice applied to WebKit: what the machine's graphics offer, found out once the
// display is open, and the variable that turns the DMA-BUF renderer off, set only for as long as
// WebKit needs to read it so that the programs Tramil starts inherit the user's environment.
#pragma once

#include "desktop/renderer_choice.hpp"

#include <gtk/gtk.h>
#include <string>

namespace tramil::desktop::gtk {

GraphicsFacts detect_graphics(GdkDisplay* display);

class RendererSetting {
  public:
    // Decides, and sets the variable when the DMA-BUF renderer goes off. Call before the first
    // web view exists.
    void apply(GdkDisplay* display);
    // Once the first web view exists (WebKit has read the variable by then): removes the
    // variable again and logs the choice, once.
    void release();

  private:
    bool set_ = false;
    std::string line_;
};

} // namespace tramil::desktop::gtk
