/*
 * Maps the facts to a renderer by the first rule that matches, and words the result for the log.
 * It reads nothing from the system, so the outcome depends on the facts alone.
 */
#include "desktop/gtk/renderer_choice.hpp"

#include <utility>

namespace tramil::desktop::gtk {

namespace {

RendererChoice software(const GraphicsFacts& facts, std::string why) {
    return {Renderer::DmabufOff, std::move(why), /*gtk_gl_off=*/!facts.user_gdk_gl};
}

} // namespace

RendererChoice choose_renderer(const GraphicsFacts& facts) {
    // Comes first so that the user's variable wins even without a render node or with software GL
    // forced.
    if (facts.user_choice) {
        return {Renderer::AsUserSet, *facts.user_choice};
    }
    if (facts.software_gl_forced) {
        return software(facts, "LIBGL_ALWAYS_SOFTWARE pide GL por software");
    }
    if (!facts.render_node) {
        return software(facts, "no hay nodo de render en /dev/dri");
    }
    // x_dri3 is also false on Wayland, where it is never asked; without the display test, Wayland
    // with a render node would lose acceleration.
    if (facts.display == DisplayKind::X11 && !facts.x_dri3) {
        return software(facts, "el servidor X no ofrece DRI3");
    }
    return {Renderer::WebKitDefault, "hay nodo de render"};
}

std::string renderer_log_line(const RendererChoice& choice) {
    switch (choice.renderer) {
    case Renderer::DmabufOff:
        return "gráficos: sin aceleración (" + choice.why +
               "): WebKit pinta sin el renderizador DMA-BUF" +
               (choice.gtk_gl_off ? " y GTK sin GL" : "");
    case Renderer::AsUserSet:
        return "gráficos: WebKit pinta como dice " + choice.why + " en el entorno";
    case Renderer::WebKitDefault:
        break;
    }
    return "gráficos: con aceleración (" + choice.why +
           "): WebKit pinta con su renderizador de siempre";
}

} // namespace tramil::desktop::gtk
