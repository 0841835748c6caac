#include "desktop/gtk/renderer.hpp"

#include "base/log.hpp"

#include <X11/Xlib.h>
#include <cstdlib>
#include <filesystem>
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace tramil::desktop::gtk {
namespace {

bool has_render_node() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

bool x_server_has_dri3(GdkDisplay* display) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "DRI3", &opcode, &event, &error) != 0;
}

bool set_and_not_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

GraphicsFacts detect_graphics(GdkDisplay* display) {
    GraphicsFacts facts;
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_FORCE_DMABUF_RENDERER",
                             "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        if (set_and_not_empty(name)) {
            facts.user_choice = name;
            break;
        }
    }
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    facts.software_gl_forced =
        software != nullptr && *software != '\0' && std::string_view(software) != "0";
    facts.render_node = has_render_node();
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
        facts.display = DisplayKind::X11;
        facts.x_dri3 = x_server_has_dri3(display);
    }
#ifdef GDK_WINDOWING_WAYLAND
    else if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
        facts.display = DisplayKind::Wayland;
    }
#endif
    return facts;
}

void RendererSetting::apply(GdkDisplay* display) {
    RendererChoice choice = choose_renderer(detect_graphics(display));
    line_ = renderer_log_line(choice);
    if (choice.renderer == Renderer::DmabufOff) {
        // Set on the main thread before any web view exists; only short HTTP probes may run on
        // other threads meanwhile, and they never touch this variable.
        set_ = setenv(std::string(DMABUF_OFF_VARIABLE).c_str(), "1", 1) == 0;
    }
}

void RendererSetting::release() {
    if (set_) {
        unsetenv(std::string(DMABUF_OFF_VARIABLE).c_str());
        set_ = false;
    }
    if (!line_.empty()) {
        log::log_line(line_);
        line_.clear();
    }
}

} // namespace tramil::desktop::gtk
