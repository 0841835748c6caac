#include "desktop/renderer_choice.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop {
namespace {

GraphicsFacts accelerated_x11() {
    GraphicsFacts facts;
    facts.display = DisplayKind::X11;
    facts.render_node = true;
    facts.x_dri3 = true;
    return facts;
}

TEST(RendererChoice, AcceleratedX11KeepsWebKitsDefault) {
    RendererChoice choice = choose_renderer(accelerated_x11());
    EXPECT_EQ(choice.renderer, Renderer::WebKitDefault);
    EXPECT_EQ(renderer_log_line(choice),
              "gráficos: con aceleración (hay nodo de render): WebKit pinta con su "
              "renderizador de siempre");
}

TEST(RendererChoice, WaylandWithARenderNodeKeepsWebKitsDefault) {
    GraphicsFacts facts;
    facts.display = DisplayKind::Wayland;
    facts.render_node = true;
    EXPECT_EQ(choose_renderer(facts).renderer, Renderer::WebKitDefault);
}

TEST(RendererChoice, NoRenderNodeTurnsTheDmabufRendererOff) {
    for (DisplayKind display : {DisplayKind::X11, DisplayKind::Wayland, DisplayKind::Other}) {
        GraphicsFacts facts;
        facts.display = display;
        facts.x_dri3 = true;
        RendererChoice choice = choose_renderer(facts);
        EXPECT_EQ(choice.renderer, Renderer::DmabufOff);
        EXPECT_EQ(renderer_log_line(choice),
                  "gráficos: sin aceleración (no hay nodo de render en /dev/dri): WebKit "
                  "pinta sin el renderizador DMA-BUF");
    }
}

TEST(RendererChoice, AVirtualXServerWithoutDri3TurnsItOffEvenWithARenderNode) {
    GraphicsFacts facts = accelerated_x11();
    facts.x_dri3 = false;
    RendererChoice choice = choose_renderer(facts);
    EXPECT_EQ(choice.renderer, Renderer::DmabufOff);
    EXPECT_EQ(choice.why, "el servidor X no ofrece DRI3");
}

TEST(RendererChoice, Dri3MattersOnlyOnX11) {
    GraphicsFacts facts;
    facts.display = DisplayKind::Wayland;
    facts.render_node = true;
    facts.x_dri3 = false;
    EXPECT_EQ(choose_renderer(facts).renderer, Renderer::WebKitDefault);
}

TEST(RendererChoice, SoftwareGlAskedForTurnsItOff) {
    GraphicsFacts facts = accelerated_x11();
    facts.software_gl_forced = true;
    RendererChoice choice = choose_renderer(facts);
    EXPECT_EQ(choice.renderer, Renderer::DmabufOff);
    EXPECT_EQ(choice.why, "LIBGL_ALWAYS_SOFTWARE pide GL por software");
}

TEST(RendererChoice, TheUsersOwnSettingWinsEverywhere) {
    GraphicsFacts software;
    software.user_choice = "WEBKIT_FORCE_DMABUF_RENDERER";
    GraphicsFacts accelerated = accelerated_x11();
    accelerated.user_choice = "WEBKIT_DISABLE_DMABUF_RENDERER";
    EXPECT_EQ(choose_renderer(software).renderer, Renderer::AsUserSet);
    RendererChoice choice = choose_renderer(accelerated);
    EXPECT_EQ(choice.renderer, Renderer::AsUserSet);
    EXPECT_EQ(renderer_log_line(choice),
              "gráficos: WebKit pinta como dice WEBKIT_DISABLE_DMABUF_RENDERER en el entorno");
}

} // namespace
} // namespace tramil::desktop
