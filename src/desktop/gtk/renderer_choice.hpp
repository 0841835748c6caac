// Which of WebKit's renderers the window uses, decided from what was found out about the
// machine's graphics. Where nothing accelerates rendering, WebKit's DMA-BUF renderer paints
// later and costs more memory than the path without it, so it is turned off there; so is GTK's
// own GL, whose probe loads GLX and delays the first frame for nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil::desktop::gtk {

// The environment variable that turns WebKit's DMA-BUF renderer off; WebKit reads it when the
// first web view is made.
inline constexpr std::string_view DMABUF_OFF_VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER";
// The variable, and its value, that keep GTK from making GL contexts; GTK reads it when it
// opens the display.
inline constexpr std::string_view GL_OFF_VARIABLE = "GDK_GL";
inline constexpr std::string_view GL_OFF_VALUE = "disable";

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
    // GDK_GL is set (to anything): GTK's GL is left as the user asked.
    bool user_gdk_gl = false;
};

enum class Renderer {
    WebKitDefault, // acceleration is available: WebKit decides
    DmabufOff,     // software rendering: the DMA-BUF renderer off
    AsUserSet,     // the environment already says what WebKit should do
};

struct RendererChoice {
    Renderer renderer = Renderer::WebKitDefault;
    std::string why; // what decided it, for the log line
    // GTK's GL off too (GDK_GL=disable); only with the DMA-BUF renderer off.
    bool gtk_gl_off = false;
};

RendererChoice choose_renderer(const GraphicsFacts& facts);

// The one log line that says which renderer the window uses.
std::string renderer_log_line(const RendererChoice& choice);

} // namespace tramil::desktop::gtk
