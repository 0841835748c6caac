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

TEST(Environment, ReadsTheVariablesItNames) {
    ScopedEnv libexec("TRAMIL_LIBEXEC_DIR", "/opt/tramil/libexec");
    ScopedEnv restarts("TRAMIL_RESTARTS", std::nullopt);
    ScopedEnv dryrun("TRAMIL_AGENT_DRYRUN", "");
    Environment env = read_environment();
    EXPECT_EQ(env.libexec_dir, "/opt/tramil/libexec");
    EXPECT_EQ(env.restarts, std::nullopt);
    // Set but empty is not unset; what an empty value means is for the reader to say.
    EXPECT_EQ(env.agent_dryrun, "");
    EXPECT_EQ(env.variable("TRAMIL_LIBEXEC_DIR"), "/opt/tramil/libexec");
}

TEST(Environment, FindsAnyVariableByItsWholeName) {
    Environment env;
    env.variables = {"ZONA=uno",    "ZONA_HORARIA=Europe/Madrid", "VACIA=", "SIN_IGUAL", "ZONA=dos",
                     "IGUALES==a=b"};
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"ZONA", "uno"}, // the first of repeated entries, as getenv
        {"ZONA_HORARIA", "Europe/Madrid"},
        {"ZON", std::nullopt}, // a prefix of a name is no name
        {"VACIA", ""},
        {"SIN_IGUAL", std::nullopt}, // an entry without "=" has no value
        {"IGUALES", "=a=b"},
        {"NINGUNA", std::nullopt},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(env.variable(name), value) << name;
    }
}

} // namespace
} // namespace tramil
