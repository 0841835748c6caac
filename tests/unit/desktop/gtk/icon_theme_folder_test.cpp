#include "desktop/gtk/icon_theme_folder.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop::gtk {
namespace {

TEST(IconThemeFolder, NamesTheSizeAndTheScale) {
    const std::pair<IconPng, std::string> cases[] = {
        {{.size = 16, .scale = 1}, "16x16"},   {{.size = 48, .scale = 1}, "48x48"},
        {{.size = 16, .scale = 2}, "16x16@2"}, {{.size = 32, .scale = 2}, "32x32@2"},
        {{.size = 24, .scale = 3}, "24x24@3"},
    };
    for (const auto& [drawn, folder] : cases) {
        EXPECT_EQ(icon_theme_folder(drawn), folder);
    }
}

} // namespace
} // namespace tramil::desktop::gtk
