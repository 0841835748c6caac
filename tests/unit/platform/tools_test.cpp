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
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

TEST(ToolTable, HelpersLiveBesideTheExecutableUnlessReplaced) {
    ScopedEnv unset("TRAMIL_LIBEXEC_DIR", std::nullopt);
    EXPECT_EQ(tool_path(Tool::Open), (test_executable_folder() / "libexec/tramil/open").string());
    EXPECT_EQ(tool_path(Tool::Launchctl),
              (test_executable_folder() / "libexec/tramil/launchctl").string());

    {
        ScopedEnv empty("TRAMIL_LIBEXEC_DIR", "");
        EXPECT_EQ(helper_folder(), test_executable_folder() / "libexec/tramil");
    }
    ScopedEnv env("TRAMIL_LIBEXEC_DIR", "/tmp/fakes");
    EXPECT_EQ(tool_path(Tool::Open), "/tmp/fakes/open");

    set_helper_folder("/tmp/unit");
    EXPECT_EQ(tool_path(Tool::Launchctl), "/tmp/unit/launchctl");
    set_helper_folder(std::nullopt);
    EXPECT_EQ(tool_path(Tool::Launchctl), "/tmp/fakes/launchctl");
}

// The Linux `open` helper from the source tree, run by the real sh with a recording xdg-open
// first on PATH.
class OpenHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
        options.environment = std::vector<std::string>{
            "PATH=" + bin.path().string() + ":/usr/bin:/bin", "XDG_STATUS=" + xdg_status};
        std::optional<process::Child> child = process::spawn(args, options);
        if (!child) {
            ADD_FAILURE() << "the helper did not start";
            return {};
        }
        std::string err = process::read_all_and_close(child->take_stderr_fd());
        return {child->wait(), err};
    }
    std::string seen() const {
        return std::filesystem::exists(bin / "seen") ? read_file(bin / "seen") : "(not run)";
    }
    TempDir bin;
};

TEST_F(OpenHelperTest, PlainModeHandsTheArgumentToXdgOpenAndKeepsItsStatus) {
    Run ok = run({"https://example.com/a b?c=d"});
    EXPECT_TRUE(ok.end.success()) << ok.end.describe();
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
        EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    }
    EXPECT_EQ(seen(), "(not run)");
}

} // namespace
} // namespace tramil::tools
