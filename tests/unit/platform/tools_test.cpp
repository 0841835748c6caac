/*
 * Checks where helper programs are looked for, and runs one of them, the Linux open script. A
 * folder given to set_helper_folder wins over TRAMIL_LIBEXEC_DIR, and that over the default worked
 * out from the executable's folder. The script runs under the real shell with a fake xdg-open,
 * which writes down its arguments for the tests to compare and exits with a status they choose.
 */
#include "platform/process/process.hpp"
#include "platform/tools.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tramil::tools {
namespace {

using tramil::testing::read_file;
using tramil::testing::ScopedEnv;
using tramil::testing::TempDir;
using tramil::testing::write_file;

std::filesystem::path test_executable_folder() {
    // The link names the running binary, so the result does not depend on the current folder.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

TEST(ToolTable, HelpersLiveBesideTheExecutableUnlessReplaced) {
    // Clears any value from the caller's environment, which would otherwise replace the default
    // expected here.
    ScopedEnv unset("TRAMIL_LIBEXEC_DIR", std::nullopt);
    std::filesystem::path helpers = default_helper_folder(test_executable_folder());
    EXPECT_EQ(tool_path(Tool::Open), (helpers / "open").string());
    EXPECT_EQ(tool_path(Tool::Launchctl), (helpers / "launchctl").string());

    {
        ScopedEnv empty("TRAMIL_LIBEXEC_DIR", "");
        // An empty variable counts as unset, not as a folder with an empty name.
        EXPECT_EQ(helper_folder(), helpers);
    }
    ScopedEnv env("TRAMIL_LIBEXEC_DIR", "/tmp/fakes");
    EXPECT_EQ(tool_path(Tool::Open), "/tmp/fakes/open");

    set_helper_folder("/tmp/unit");
    EXPECT_EQ(tool_path(Tool::Launchctl), "/tmp/unit/launchctl");
    // The setting outlasts the call, so it has to be withdrawn before later tests. The variable,
    // still set, then decides again.
    set_helper_folder(std::nullopt);
    EXPECT_EQ(tool_path(Tool::Launchctl), "/tmp/fakes/launchctl");
}

TEST(ToolTable, BuildTreeHelpersBesideTheExecutableElseTheInstalledOnes) {
    // The folder libexec/tramil beside the executable is taken if it exists, else the one beside
    // the executable's parent: for lone/bin that is lone/libexec/tramil, although nothing was made
    // there.
    struct Case {
        std::vector<std::string> folders; // made under the temporary root
        std::string executable_folder;
        std::string helpers;
    } cases[] = {
        // Build tree: build/tramil and build/libexec/tramil.
        {{"build/libexec/tramil"}, "build", "build/libexec/tramil"},
        // Installed: prefix/bin/tramil and prefix/libexec/tramil.
        {{"prefix/bin", "prefix/libexec/tramil"}, "prefix/bin", "prefix/libexec/tramil"},
        // Neither: the installed place, which is what a failure to start a helper then names.
        {{"lone/bin"}, "lone/bin", "lone/libexec/tramil"},
        // A file named like the build tree's folder does not count.
        {{"odd/bin/libexec", "odd/libexec/tramil"}, "odd/bin", "odd/libexec/tramil"},
    };
    for (const Case& c : cases) {
        TempDir root;
        for (const std::string& folder : c.folders) {
            std::filesystem::create_directories(root / folder);
        }
        if (c.executable_folder == "odd/bin") {
            // The list above makes odd/bin/libexec, so this plain file takes the very name that
            // the build tree's folder would have.
            write_file(root / "odd/bin/libexec/tramil", "not a folder");
        }
        // Paths compare by their parts and not by what they lead to, so a result with ".." in it
        // would not match.
        EXPECT_EQ(default_helper_folder(root / c.executable_folder), root / c.helpers)
            << c.executable_folder;
    }
}

// The Linux `open` helper from the source tree, run by the real sh with a recording xdg-open
// first on PATH.
class OpenHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Writes the number of arguments and then each on its own line, replacing what an earlier
        // run left.
        write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" +
                                         (bin / "seen").string() + "\"\nexit ${XDG_STATUS:-0}\n");
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    }

    struct Run {
        process::Termination end;
        std::string err;
    };
    Run run(std::vector<std::string> args, std::string xdg_status = "0") {
        args.insert(args.begin(),
                    {"/bin/sh", std::string(TRAMIL_SOURCE_DIR) + "/tools/linux/open"});
        process::SpawnOptions options;
        options.stderr_mode = process::Stream::Pipe;
        // The child gets this environment alone, so the user's settings cannot change the result.
        // The system folders stay on PATH after the fake's.
        options.environment = std::vector<std::string>{
            "PATH=" + bin.path().string() + ":/usr/bin:/bin", "XDG_STATUS=" + xdg_status};
        std::optional<process::Child> child = process::spawn(args, options);
        if (!child) {
            // ASSERT macros need a function that returns void, so the failure is recorded and an
            // empty Run returned.
            ADD_FAILURE() << "the helper did not start";
            return {};
        }
        std::string err = process::read_all_and_close(child->take_stderr_fd());
        return {child->wait(), err};
    }
    std::string seen() const {
        // A fake run without arguments would leave "0", so this text is different from every
        // recorded call.
        return std::filesystem::exists(bin / "seen") ? read_file(bin / "seen") : "(not run)";
    }
    TempDir bin;
};

TEST_F(OpenHelperTest, PlainModeHandsTheArgumentToXdgOpenAndKeepsItsStatus) {
    Run ok = run({"https://example.com/a b?c=d"});
    EXPECT_TRUE(ok.end.success()) << ok.end.describe("el programa");
    // The count of 1 shows that the space did not split the address in two.
    EXPECT_EQ(seen(), "1\nhttps://example.com/a b?c=d\n");

    Run failed = run({"/Users/ana/Biblioteca"}, "4");
    EXPECT_TRUE(failed.end.exited);
    EXPECT_EQ(failed.end.exit_status, 4);
    EXPECT_EQ(seen(), "1\n/Users/ana/Biblioteca\n");
}

TEST_F(OpenHelperTest, AnythingElseIsAUsageErrorAndRunsNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string err_start;
    } cases[] = {
        {{"-x", "/tmp/x"}, "open: opción desconocida: -x\nuso: open"},
        {{}, "uso: open"},
        {{""}, "uso: open"},
        {{"a", "b"}, "uso: open"},
    };
    for (const auto& c : cases) {
        Run r = run(c.args);
        EXPECT_TRUE(r.end.exited);
        EXPECT_EQ(r.end.exit_status, 2);
        // Only the start is compared, so the rest of the usage text may change freely.
        EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    }
    // One check after the loop is enough: the rows share the folder, and a call from any of them
    // would have left its record.
    EXPECT_EQ(seen(), "(not run)");
}

} // namespace
} // namespace tramil::tools
