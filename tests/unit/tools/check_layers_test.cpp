/*
 * Runs scripts/check-layers.sh over a temporary copy of src/ and judges it by its exit status and
 * its messages. The fixture makes a new copy for every test, so lines can be added to source files
 * without touching the real tree; the script itself is still taken from the source folder. The two
 * tests with tables plant one line, run the script and restore the file before the next case. The
 * last test leaves its three lines in place together and expects one run to accept them all.
 */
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
        // The line goes directly after the file's last byte, so it stands on a line of its own
        // only if the file ends with a newline.
        write_file(tree() / file, read_file(tree() / file) + line + "\n");
    }
    ProgramRun check() const {
        return run_program(
            {"/bin/bash", (SOURCE / "scripts/check-layers.sh").string(), tree().string()},
            {"PATH=/usr/local/bin:/usr/bin:/bin"});
    }
    // The check with `line` planted in `file`, which is then put back as it was.
    ProgramRun check_with(const std::string& file, const std::string& line) {
        std::string original = read_file(tree() / file);
        plant(file, line);
        ProgramRun run = check();
        // Restored before the caller checks anything, so a failed expectation cannot leave the
        // planted line behind to spoil the next case.
        write_file(tree() / file, original);
        return run;
    }
    TempDir home;
};

TEST_F(CheckLayers, TheTreeAsItIsPasses) {
    ProgramRun run = check();
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.termination.success()) << run.err;
    // The closing message is required as well as the exit status, so a script that ended early
    // with success would not pass.
    EXPECT_NE(run.out.find("no include points up"), std::string::npos) << run.out;
}

TEST_F(CheckLayers, RefusesWhatPointsUpOrOutOrRoundInACycle) {
    struct Case {
        std::string file, line, complaint;
    };
    // One row for each kind of refusal: an include of a layer that is not allowed, a path that
    // climbs with `..`, a folder that is no layer, and a cycle between folders of one layer.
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
        ProgramRun run = check_with(c.file, c.line);
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.termination.success());
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    }
}

TEST_F(CheckLayers, RefusesTheLinuxDesktopOutsideItsCorners) {
    struct Case {
        std::string file, line, complaint;
    };
    // Most of the planted lines are comments, so the words count there as much as in code. The
    // part between « and » is the text that was matched: «Gtk» out of `GtkWindow`.
    const Case cases[] = {
        {"app/startup.cpp", "#include <gtk/gtk.h>", "names a toolkit header («#include <gtk/"},
        {"desktop/window_state.cpp", "#include <X11/Xlib.h>", "names a toolkit header"},
        {"desktop/desktop.hpp", "// The window is a GtkWindow.", "names GTK («Gtk»)"},
        {"base/environment.cpp", "const char* const NAME = \"DISPLAY\";", "names DISPLAY"},
        {"base/environment.hpp", "// WAYLAND_DISPLAY", "names Wayland («WAYLAND»)"},
        {"status/tray_line.cpp", "// drawn on an X11 display", "names X11"},
        {"app/command_line.cpp", "// ~/.config/autostart, as XDG has it", "names XDG («XDG»)"},
        {"app/build_config.hpp", "// the folders of the hicolor theme", "names an icon theme"},
        {"app/build_config.hpp", "// the tray's es.tramil.tramil-symbolic icon",
         "names an icon theme («-symbolic»)"},
        {"desktop/desktop.hpp", "// not iconified", "names a window state of X11"},
        {"status/tray_summary.cpp", "// the AppIndicator's menu", "names the tray of the Linux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.line);
        ProgramRun run = check_with(c.file, c.line);
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.termination.success());
        // The complaint must also name the file at fault, followed by a colon.
        EXPECT_NE(run.err.find(c.file + ":"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    }
}

TEST_F(CheckLayers, LetsTheLinuxCornersSpeakOfLinux) {
    // The GTK layer and its module may name anything of their desktop; elsewhere, words that
    // only look alike are no Linux (a symbolic link, a display name, Wayland's cousin words).
    plant("desktop/gtk/tray.cpp", "// DISPLAY, WAYLAND_DISPLAY, XDG_CONFIG_HOME, hicolor, X11");
    plant("desktop/gtk/web_extension/navigation_guard.cpp", "// GDK_BACKEND=x11");
    plant("platform/files/regular_file.cpp", "// a symbolic link; a display_name(); DISPLAYS");
    // A single run covers the three lines; if it fails, `run.err` tells which of them was refused.
    ProgramRun run = check();
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.termination.success()) << run.err;
}

} // namespace
} // namespace tramil::testing
