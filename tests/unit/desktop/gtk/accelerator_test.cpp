/*
 * Checks the text that a shortcut becomes for GTK, an accelerator such as <Primary><Shift>o, with
 * modifiers in a fixed order and the key last.
 */
#include "desktop/gtk/accelerator.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop::gtk {
namespace {

TEST(Accelerator, WritesTheModifiersInGtkOrderBeforeTheKey) {
    struct Case {
        Shortcut shortcut;
        const char* accelerator;
    };
    // Modifiers not named in an initializer stay off, so F11 comes out bare.
    const Case cases[] = {
        {{.key = "q", .primary = true}, "<Primary>q"},
        {{.key = "1", .primary = true}, "<Primary>1"},
        {{.key = "o", .primary = true, .shift = true}, "<Primary><Shift>o"},
        {{.key = "F11"}, "F11"},
        {{.key = "x", .alt = true}, "<Alt>x"},
        {{.key = "z", .primary = true, .shift = true, .alt = true}, "<Primary><Shift><Alt>z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accelerator(c.shortcut), c.accelerator);
    }
}

} // namespace
} // namespace tramil::desktop::gtk
