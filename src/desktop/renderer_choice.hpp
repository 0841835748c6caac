// Which of WebKit's renderers the window uses, decided from what was found out about the
// machine's graphics. Where nothing accelerates rendering, WebKit's DMA-BUF renderer paints
// later and costs more memory than the path without it, so it is turned off there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil::desktop {

// The environment variable that turns WebKit's DMA-BUF renderer off; WebKit reads it when the
// first web view is made.
inline constexpr std::string_view DMABUF_OFF_VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER";

enum class DisplayKind { X11, Wayland, Other };

struct GraphicsFacts {
    DisplayKind display = DisplayKind::Other;
    // A DRM render node (/dev/dri/renderD*) exists.
    bool render_node = false;
    // The X server offers DRI3 (Xvfb and other virtual servers do not); X11 only.
    bool x_dri3 = false;
    // LIBGL_ALWAYS_SOFTWARE asks for software GL.
    bool software_gl_forced = false;
    // The renderer variable the user set, by name, when one of WebKit's own is already set
    // (WEBKIT_DISABLE_DMABUF_RENDERER, WEBKIT_FORCE_DMABUF_RENDERER,
    // WEBKIT_DISABLE_COMPOSITING_MODE).
    std::optional<std::string> user_choice;
};

enum class Renderer {
    WebKitDefault, // acceleration is available: WebKit decides
    DmabufOff,     // software rendering: the DMA-BUF renderer off
    AsUserSet,     // the environment already says what WebKit should do
};

struct RendererChoice {
    Renderer renderer = Renderer::WebKitDefault;
    std::string why; // what decided it, for the log line
};

RendererChoice choose_renderer(const GraphicsFacts& facts);

// The one log line that says which renderer the window uses.
std::string renderer_log_line(const RendererChoice& choice);

} // namespace tramil::desktop
