#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "tools/program_runs.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace tramil::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = TRAMIL_SOURCE_DIR;

// The layer check run over a copy of src/ in which `plant` was appended to one file.
class CheckLayers : public ::testing::Test {
  protected:
    void SetUp() override { fs::copy(SOURCE / "src", tree(), fs::copy_options::recursive); }
    fs::path tree() const { return home.path() / "src"; }
    void plant(const std::string& file, const std::string& line) {
        write_file(tree() / file, read_file(tree() / file) + line + "\n");
    }
    ProgramRun check() const {
        return run_program(
            {"/bin/bash", (SOURCE / "scripts/check-layers.sh").string(), tree().string()},
            {"PATH=/usr/local/bin:/usr/bin:/bin"});
    }
    TempDir home;
};

TEST_F(CheckLayers, TheTreeAsItIsPasses) {
    ProgramRun run = check();
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.termination.success()) << run.err;
    EXPECT_NE(run.out.find("no include points up"), std::string::npos) << run.out;
}

TEST_F(CheckLayers, RefusesWhatPointsUpOrOutOrRoundInACycle) {
    struct Case {
        std::string file, line, complaint;
    };
    const Case cases[] = {
        {"panel/panel_fetch.cpp", "#include \"app/startup.hpp\"",
         "layer panel may not include layer app"},
        {"desktop/gtk/tray.cpp", "#include \"shared/registry.hpp\"",
         "layer desktop_gtk may not include layer shared"},
        {"base/log.cpp", "#include \"platform/url/url.hpp\"",
         "layer base may not include layer platform"},
        {"status/tray_line.cpp", "#include \"../app/startup.hpp\"", "climbs out of its folder"},
        {"status/tray_line.cpp", "#include \"nowhere/thing.hpp\"", "names no layer"},
        // Within one layer: commands/launchers already reads commands/shell_env.hpp.
        {"commands/shell_env.cpp", "#include \"commands/launchers/quoting.hpp\"",
         "folder cycle commands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.line);
        std::string original = read_file(tree() / c.file);
        plant(c.file, c.line);
        ProgramRun run = check();
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.termination.success());
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
        write_file(tree() / c.file, original);
    }
}

} // namespace
} // namespace tramil::testing
