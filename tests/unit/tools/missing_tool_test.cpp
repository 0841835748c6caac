/*
 * Runs the project's check, icon and end-to-end scripts on a PATH that lacks a tool they need, and
 * expects exit status 2 and an error that names the Debian package to install. Each case fills a
 * fresh temporary HOME with a folder of links to this machine's programs, leaving out the tools
 * under test, and hands that folder to the script as its whole PATH. The links must be complete
 * before the script starts.
 */
#include "support/temp_dir.hpp"
#include "tools/program_runs.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace tramil::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = TRAMIL_SOURCE_DIR;

// A folder of links to every program of this machine's PATH folders but `left_out`, to stand for
// PATH on a machine that lacks those.
void link_programs_but(const fs::path& folder, const std::set<std::string>& left_out) {
    fs::create_directories(folder);
    // The first folder that has a name wins, as in a PATH search in this order.
    for (const char* from : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        std::error_code ec;
        // With an error code, a folder that does not exist gives an empty loop instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(from, ec)) {
            std::string name = entry.path().filename().string();
            // symlink_status looks at the link itself, so a link whose target is gone still counts
            // as present; following it would report nothing there, and create_symlink would then
            // throw on the taken name. Repeated names are normal, for instance where /bin is a
            // link to /usr/bin.
            if (left_out.count(name) == 0 && !fs::exists(fs::symlink_status(folder / name))) {
                fs::create_symlink(entry.path(), folder / name);
            }
        }
    }
}

TEST(MissingTool, EveryCheckNamesTheDebianPackageToInstall) {
    struct Case {
        // Relative to the project, then its arguments; BUILD stands for an empty folder.
        std::vector<std::string> command;
        std::set<std::string> left_out;
        std::string package;
    } cases[] = {
        {{"scripts/check-format.sh"}, {"clang-format"}, "clang-format"},
        {{"scripts/check-layers.sh"}, {"python3"}, "python3"},
        {{"scripts/check-python.sh"}, {"flake8"}, "flake8"},
        {{"scripts/check-tidy.sh"}, {"run-clang-tidy-16"}, "clang-tidy-16"},
        {{"scripts/check-package.sh"}, {"lintian"}, "lintian"},
        {{"scripts/check-package.sh"}, {"desktop-file-validate"}, "desktop-file-utils"},
        {{"scripts/check-package.sh"}, {"appstreamcli"}, "appstream"},
        {{"scripts/make-icons.sh"}, {"convert"}, "imagemagick"},
        {{"scripts/make-icons.sh"}, {"rsvg-convert", "gdk-pixbuf-thumbnailer"}, "librsvg2-bin"},
        {{"tests/e2e/run.sh", "BUILD"}, {"python3"}, "python3"},
        {{"tests/e2e/run.sh", "BUILD"}, {"Xvfb"}, "xvfb"},
        {{"tests/e2e/run.sh", "BUILD"}, {"weston"}, "weston"},
        {{"tests/e2e/run.sh", "BUILD"}, {"dbus-run-session"}, "dbus"},
        {{"tests/e2e/run.sh", "BUILD"}, {"xdotool"}, "xdotool"},
        {{"tests/e2e/run.sh", "BUILD"}, {"dunstctl"}, "dunst"},
    };
    for (const Case& c : cases) {
        TempDir home;
        fs::path bin = home.path() / "bin";
        link_programs_but(bin, c.left_out);
        std::vector<std::string> argv{"/bin/bash", (SOURCE / c.command.front()).string()};
        // A build folder without an executable: the run stops there too, should the check of its
        // tools come too late.
        for (auto word = c.command.begin() + 1; word != c.command.end(); ++word) {
            argv.push_back(*word == "BUILD" ? home.path().string() : *word);
        }
        ProgramRun run =
            run_program(argv, {"PATH=" + bin.string(), "HOME=" + home.path().string()});
        // Names only the first tool in the set's alphabetical order: gdk-pixbuf-thumbnailer in the
        // case that also leaves out rsvg-convert.
        std::string what = c.command.front() + " without " + *c.left_out.begin();
        ASSERT_TRUE(run.finished) << what;
        EXPECT_TRUE(run.termination.exited && run.termination.exit_status == 2)
            << what << ": " << run.err;
        EXPECT_NE(run.err.find("apt-get install " + c.package), std::string::npos)
            << what << ": " << run.err;
    }
}

} // namespace
} // namespace tramil::testing
