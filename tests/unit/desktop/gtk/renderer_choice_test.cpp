#include "desktop/gtk/renderer_choice.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tramil::desktop::gtk {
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
    EXPECT_FALSE(choice.gtk_gl_off);
    EXPECT_EQ(renderer_log_line(choice),
              "gráficos: con aceleración (hay nodo de render): WebKit pinta con su "
              "renderizador de siempre");
}

TEST(RendererChoice, NoRenderNodeTurnsTheDmabufRendererOff) {
    for (DisplayKind display : {DisplayKind::X11, DisplayKind::Wayland, DisplayKind::Other}) {
        GraphicsFacts facts;
        facts.display = display;
        facts.x_dri3 = true;
        RendererChoice choice = choose_renderer(facts);
        EXPECT_EQ(choice.renderer, Renderer::DmabufOff);
        EXPECT_TRUE(choice.gtk_gl_off);
        EXPECT_EQ(renderer_log_line(choice),
                  "gráficos: sin aceleración (no hay nodo de render en /dev/dri): WebKit "
                  "pinta sin el renderizador DMA-BUF y GTK sin GL");
    }
}

TEST(RendererChoice, WithARenderNodeDri3AndSoftwareGlDecide) {
    struct Case {
        const char* name;
        std::function<void(GraphicsFacts&)> change; // applied to an accelerated X11 display
        Renderer renderer;
        std::string why; // checked when the renderer goes off
    };
    const Case cases[] = {
        {"a virtual X server without DRI3", [](GraphicsFacts& f) { f.x_dri3 = false; },
         Renderer::DmabufOff, "el servidor X no ofrece DRI3"},
        {"software GL asked for", [](GraphicsFacts& f) { f.software_gl_forced = true; },
         Renderer::DmabufOff, "LIBGL_ALWAYS_SOFTWARE pide GL por software"},
        {"Wayland", [](GraphicsFacts& f) { f.display = DisplayKind::Wayland; },
         Renderer::WebKitDefault, ""},
        {"Wayland, where DRI3 does not matter",
         [](GraphicsFacts& f) {
             f.display = DisplayKind::Wayland;
             f.x_dri3 = false;
         },
         Renderer::WebKitDefault, ""},
    };
    for (const Case& c : cases) {
        GraphicsFacts facts = accelerated_x11();
        c.change(facts);
        RendererChoice choice = choose_renderer(facts);
        EXPECT_EQ(choice.renderer, c.renderer) << c.name;
        // GTK's GL goes off exactly where the DMA-BUF renderer does.
        EXPECT_EQ(choice.gtk_gl_off, c.renderer == Renderer::DmabufOff) << c.name;
        if (c.renderer == Renderer::DmabufOff) {
            EXPECT_EQ(choice.why, c.why) << c.name;
        }
    }
}

TEST(RendererChoice, TheUsersOwnSettingWinsEverywhere) {
    GraphicsFacts software;
    software.user_choice = "WEBKIT_FORCE_DMABUF_RENDERER";
    GraphicsFacts accelerated = accelerated_x11();
    accelerated.user_choice = "WEBKIT_DISABLE_DMABUF_RENDERER";
    EXPECT_EQ(choose_renderer(software).renderer, Renderer::AsUserSet);
    EXPECT_FALSE(choose_renderer(software).gtk_gl_off);
    RendererChoice choice = choose_renderer(accelerated);
    EXPECT_EQ(choice.renderer, Renderer::AsUserSet);
    EXPECT_FALSE(choice.gtk_gl_off);
    EXPECT_EQ(renderer_log_line(choice),
              "gráficos: WebKit pinta como dice WEBKIT_DISABLE_DMABUF_RENDERER en el entorno");
}

TEST(RendererChoice, AGdkGlTheUserSetIsLeftAlone) {
    GraphicsFacts facts;
    facts.display = DisplayKind::X11;
    facts.user_gdk_gl = true;
    RendererChoice choice = choose_renderer(facts);
    EXPECT_EQ(choice.renderer, Renderer::DmabufOff);
    EXPECT_FALSE(choice.gtk_gl_off);
    EXPECT_EQ(renderer_log_line(choice),
              "gráficos: sin aceleración (no hay nodo de render en /dev/dri): WebKit pinta sin el "
              "renderizador DMA-BUF");
    facts.user_gdk_gl = false;
    EXPECT_TRUE(choose_renderer(facts).gtk_gl_off);
}

} // namespace
} // namespace tramil::desktop::gtk
