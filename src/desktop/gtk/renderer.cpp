/*
 * Gathers the graphics facts, has choose_renderer judge them, and writes the outcome into the
 * process's own environment. Cheap lookups come first; the X server is contacted only when its
 * answer can still change the choice. The log line is composed in apply() and kept until
 * log_choice() writes it, so apply() has to run first.
 */
#include "desktop/gtk/renderer.hpp"

#include "base/environment.hpp"
#include "base/log.hpp"
#include "platform/process/process.hpp"

#include <X11/Xlib.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace tramil::desktop::gtk {
namespace {

// The value of `name` in the environment start-up read; the first of repeated entries wins.
std::optional<std::string_view> variable(std::string_view name) {
    for (const std::string& entry : environment().variables) {
        // The '=' must follow the name directly: DISPLAY does not match "DISPLAY_2=x". The result
        // views the entry's own text.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string_view(entry).substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

bool set_and_not_empty(std::string_view name) {
    std::optional<std::string_view> value = variable(name);
    return value && !value->empty();
}

bool has_render_node() {
    std::error_code ec;
    // With the error code, a missing or unreadable /dev/dri gives an empty iteration instead of an
    // exception, and so no node.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

// The display GTK will open: Wayland when it may and a compositor is named, else X11.
DisplayKind display_kind() {
    std::optional<std::string_view> backend = variable("GDK_BACKEND");
    // Only the start of the list counts: "wayland,x11" allows Wayland, "x11,wayland" does not.
    bool wayland_allowed = !backend || backend->empty() || backend->starts_with("*") ||
                           backend->starts_with("wayland");
    if (wayland_allowed && set_and_not_empty("WAYLAND_DISPLAY")) {
        return DisplayKind::Wayland;
    }
    return set_and_not_empty("DISPLAY") ? DisplayKind::X11 : DisplayKind::Other;
}

bool x_server_has_dri3() {
    std::string name(variable("DISPLAY").value_or(""));
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(name.c_str()),
                                                               XCloseDisplay);
    // A server that cannot be opened counts as one without DRI3, which leads to software
    // rendering.
    if (!display) {
        return false;
    }
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display.get(), "DRI3", &opcode, &event, &error) != 0;
}

} // namespace

GraphicsFacts detect_graphics() {
    GraphicsFacts facts;
    for (std::string_view name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_FORCE_DMABUF_RENDERER",
                                  "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        // The first non-empty variable wins, and only its name is kept; an empty one is no choice.
        if (set_and_not_empty(name)) {
            facts.user_choice = std::string(name);
            break;
        }
    }
    // Presence alone counts here, so an empty GDK_GL also keeps GTK's GL untouched.
    facts.user_gdk_gl = variable(GL_OFF_VARIABLE).has_value();
    std::optional<std::string_view> software = variable("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty and "0" mean not forced; any other value, such as "1", forces software GL.
    facts.software_gl_forced = software && !software->empty() && *software != "0";
    facts.render_node = has_render_node();
    facts.display = display_kind();
    // Only a render node makes the X server's DRI3 matter; without one nothing is asked.
    if (facts.display == DisplayKind::X11 && facts.render_node && !facts.user_choice &&
        !facts.software_gl_forced) {
        facts.x_dri3 = x_server_has_dri3();
    }
    return facts;
}

void RendererSetting::apply() {
    RendererChoice choice = choose_renderer(detect_graphics());
    line_ = renderer_log_line(choice);
    if (choice.renderer == Renderer::DmabufOff) {
        process::set_own_variable(std::string(DMABUF_OFF_VARIABLE), "1");
    }
    // Set only along with DmabufOff; the other choices leave gtk_gl_off false.
    if (choice.gtk_gl_off) {
        process::set_own_variable(std::string(GL_OFF_VARIABLE), std::string(GL_OFF_VALUE));
    }
}

void RendererSetting::log_choice() {
    if (!line_.empty()) {
        log::log_line(line_);
        // Clearing the line makes later calls silent.
        line_.clear();
    }
}

} // namespace tramil::desktop::gtk
