#include "base/environment.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

using tramil::testing::ScopedEnv;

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
