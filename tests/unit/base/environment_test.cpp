#include "base/environment.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

using tramil::testing::ScopedEnv;

TEST(UsableHome, IsAnAbsolutePathToAFolderThatExists) {
    testing::TempDir folder;
    std::string file = (folder / "fichero").string();
    testing::write_file(file, "x");
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false},
        {"", false},
        {"casa", false},
        {"./" + folder.path().string(), false},
        {"/no/existe/tramil", false},
        {file, false},
        {folder.path().string(), true},
        {"/", true},
    };
    for (const auto& [home, usable] : cases) {
        EXPECT_EQ(is_usable_home(home), usable) << home.value_or("(unset)");
    }
}

TEST(Environment, ReadsTheDisplayAndConfigurationVariables) {
    ScopedEnv config("XDG_CONFIG_HOME", "/srv/conf");
    ScopedEnv display("DISPLAY", ":5");
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv backend("GDK_BACKEND", "");
    Environment env = read_environment();
    EXPECT_EQ(env.config_home, "/srv/conf");
    EXPECT_EQ(env.display, ":5");
    EXPECT_EQ(env.wayland_display, std::nullopt);
    // Set but empty is not unset; what an empty value means is for the reader to say.
    EXPECT_EQ(env.gdk_backend, "");
}

} // namespace
} // namespace tramil
