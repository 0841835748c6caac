/*
 * Checks how a PATH and the location of a tool are obtained from the user's login shell, and how
 * launcher_path_value and find_npm work with such values. The shell tests run the real zsh in a
 * temporary HOME, and each test writes the configuration files that shape the answer. Several of
 * them let the shell note its pid in a file, so that the test can verify afterwards that its whole
 * process group has ended. The last tests work on plain strings and temporary folders and start no
 * shell.
 */
#include "commands/shell_env.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace tramil {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// A temporary HOME for the real /bin/zsh, with its own configuration files.
class ShellHome : public ::testing::Test {
  protected:
    // A skip in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!std::filesystem::exists(SHELL)) {
            GTEST_SKIP() << "no /bin/zsh (run scripts/install-deps.sh)";
        }
    }
    std::string home() const { return home_.path().string(); }
    void configure(const std::string& file, const std::string& text) {
        write_file(home_ / file, text);
    }
    // Returns the absolute path in the form that find_agent_tool is expected to give back.
    std::string make_tool(const std::string& relative) {
        auto path = home_ / relative;
        write_file(path, "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    // The order of these members matters: home_env_ reads the path of home_ when it is built, and
    // on destruction HOME is restored before the folder goes away.
    TempDir home_;
    ScopedEnv home_env_{"HOME", home_.path().string()};
    // zsh reads its user files from ZDOTDIR instead of HOME when that is set, so a value inherited
    // from the developer would bypass the files written here.
    ScopedEnv zdotdir_{"ZDOTDIR", std::nullopt};
};

// Waits (bounded) until no process is left in the group; a killed process may linger briefly as
// a zombie until its new parent reaps it.
bool group_is_gone(pid_t group) {
    // 500 rounds of 10 ms give a limit of about 5 seconds.
    for (int i = 0; i < 500; ++i) {
        // Signal 0 delivers nothing and only asks whether the group exists. Any error other than
        // ESRCH, such as a lack of permission, does not prove that it is gone.
        if (::kill(-group, 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

using ShellPath = ShellHome;

// Only a line that begins with the complete marker counts, so the three decoys must be passed
// over. The entries come back unfiltered, with the relative and the repeated one still in place,
// and the spaces at the end are cut while the inner space and tab stay.
TEST_F(ShellPath, SkipsTheGreetingAndTrimsTrailingSpaces) {
    configure(".zshrc", "echo 'Hola, bienvenido'\n"
                        "echo 'x__TRAMIL_PATH__/not/at/the/start'\n"
                        "echo '__TRAMIL_PATH_ one underscore short'\n"
                        "echo '__TRAMIL_PAT'\n"
                        "PATH='/with space/bin:rel:/usr/bin:/usr/bin:/bin:/tab\there   '\n");
    EXPECT_EQ(shell_path(), "/with space/bin:rel:/usr/bin:/usr/bin:/bin:/tab\there");
}

TEST_F(ShellPath, ReadsTheProfileOfALoginShell) {
    // zsh reads .zprofile only as a login shell, so this answer also proves how the shell is
    // started.
    configure(".zprofile", "echo greeting from the profile\nPATH=\"$HOME/nvm/bin:$PATH\"\n");
    auto answer = shell_path();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->rfind(home() + "/nvm/bin:", 0), 0u) << *answer;
}

TEST_F(ShellPath, ReplacesBytesThatAreNotUtf8) {
    // zsh receives the text \xff and its $'...' quoting turns it into the single byte FF.
    configure(".zshrc", "PATH=$'/a\\xffb:/usr/bin'\n");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xBD escape.
    EXPECT_EQ(shell_path(), "/a\xEF\xBF\xBD"
                            "b:/usr/bin");
}

TEST_F(ShellPath, GivesNothingWithoutAnAnswer) {
    struct Case {
        const char* label;
        const char* zshrc;
    };
    // In the last case the configuration prints a marker line itself but ends without a line
    // break. Such a line may be cut short, so it is not taken as an answer.
    const Case cases[] = {
        {"empty PATH", "PATH=\n"},
        {"only white space", "PATH='   '\n"},
        {"the shell stops before the probe", "echo chatter; exit 0\n"},
        {"the marker line has no line break", "printf '\\n__TRAMIL_PATH__/usr/bin'; exit 0\n"},
    };
    for (const Case& c : cases) {
        configure(".zshrc", c.zshrc);
        EXPECT_EQ(shell_path(), std::nullopt) << c.label;
    }
}

TEST_F(ShellPath, AShellThatHangsIsKilledWithItsWholeGroup) {
    // The shell writes its pid (its process group, thanks to setsid) and hangs on a child in the
    // same group.
    configure(".zshrc", "echo $$ > \"$HOME/pid\"\nsleep 100000\n");
    auto answer = shell_path(1000ms);
    EXPECT_EQ(answer, std::nullopt);
    std::string pid_text = read_file(home_ / "pid");
    ASSERT_FALSE(pid_text.empty());
    pid_t group = std::stoi(pid_text);
    // This is checked at once, without polling, because shell_path has to collect its own child
    // before it returns. The orphaned sleep is collected by another process, so the group check
    // below is allowed to wait.
    EXPECT_EQ(::getpgid(group), -1) << "the shell was not reaped";
    EXPECT_TRUE(group_is_gone(group));
}

TEST_F(ShellPath, TheLimitIsCountedFromTheWait) {
    // Each sleep is short and the loop starts another, so the shell never ends by itself and only
    // the limit can stop it.
    configure(".zshrc", "echo $$ > \"$HOME/pid\"\nwhile :; do sleep 1; done\n");
    EXPECT_EQ(shell_path(300ms), std::nullopt);
    pid_t group = std::stoi(read_file(home_ / "pid"));
    EXPECT_TRUE(group_is_gone(group));
}

TEST_F(ShellPath, AnAnsweringShellIsKilledAsWell) {
    // The configuration leaves a background process behind in the shell's group.
    configure(".zshrc", "echo $$ > \"$HOME/pid\"\nsleep 100000 &\nPATH=/usr/bin\n");
    // The background sleep inherits the shell's output and keeps it open. The answer therefore has
    // to be taken from the marker line, as waiting for the end of the output would last until the
    // limit.
    EXPECT_EQ(shell_path(), "/usr/bin");
    pid_t group = std::stoi(read_file(home_ / "pid"));
    EXPECT_TRUE(group_is_gone(group));
}

using FindAgentTool = ShellHome;

TEST_F(FindAgentTool, PrefersTheToolFolders) {
    std::string claude = make_tool(".local/bin/claude");
    configure(".zprofile", "exit 1\n"); // the shell is never asked
    EXPECT_EQ(find_agent_tool(Agent::Claude, home()), claude);
}

TEST_F(FindAgentTool, FollowsLinksAndSkipsFolders) {
    std::string real = make_tool("elsewhere/codex-real");
    std::filesystem::create_directories(home_ / ".local/bin");
    std::filesystem::create_symlink(real, home_ / ".local/bin/codex");
    // The link's own path is returned, not the file it points to.
    EXPECT_EQ(find_agent_tool(Agent::Codex, home()), home() + "/.local/bin/codex");

    // A folder with the tool's name sits in the first place searched and must not be taken for the
    // tool.
    std::filesystem::create_directories(home_ / ".local/bin/claude");
    configure(".zprofile", "PATH=\"$HOME/empty\"\n");
    // A claude installed on this machine would be a correct result, so the check is made only
    // where there is none.
    if (!std::filesystem::exists("/usr/local/bin/claude") &&
        !std::filesystem::exists("/opt/homebrew/bin/claude")) {
        EXPECT_EQ(find_agent_tool(Agent::Claude, home()), std::nullopt);
    }
}

TEST_F(FindAgentTool, AsksTheLoginShell) {
    if (std::filesystem::exists("/usr/local/bin/claude") ||
        std::filesystem::exists("/opt/homebrew/bin/claude")) {
        GTEST_SKIP() << "claude is installed in a tool folder of this machine";
    }
    // This folder is not one of the tool folders, so the tool can only be found through the PATH
    // set in the profile.
    std::string claude = make_tool("nvm/versions/bin/claude");
    configure(".zprofile", "PATH=\"$HOME/nvm/versions/bin:$PATH\"\n");
    EXPECT_EQ(find_agent_tool(Agent::Claude, home()), claude);
}

TEST_F(FindAgentTool, RejectsWhatIsNotAnAbsoluteFile) {
    if (std::filesystem::exists("/usr/local/bin/codex") ||
        std::filesystem::exists("/opt/homebrew/bin/codex")) {
        GTEST_SKIP() << "codex is installed in a tool folder of this machine";
    }
    struct Case {
        const char* label;
        const char* zprofile;
    };
    // For an alias or a function the shell does know the name codex, but there is no file behind
    // it that could be started by its path.
    const Case cases[] = {
        {"an alias", "PATH=\"$HOME/empty\"\nalias codex='echo hi'\n"},
        {"a function", "PATH=\"$HOME/empty\"\ncodex() { echo hi; }\n"},
        {"not found", "PATH=\"$HOME/empty\"\n"},
        {"a folder on PATH", "mkdir -p \"$HOME/d/codex\"; PATH=\"$HOME/d\"\n"},
        {"the shell fails", "exit 3\n"},
    };
    for (const Case& c : cases) {
        configure(".zprofile", c.zprofile);
        EXPECT_EQ(find_agent_tool(Agent::Codex, home()), std::nullopt) << c.label;
    }
}

TEST_F(FindAgentTool, AHangingShellIsBoundedAndKilled) {
    configure(".zprofile", "echo $$ > \"$HOME/pid\"\nsleep 100000\n");
    EXPECT_EQ(find_agent_tool(Agent::Codex, home(), 300ms), std::nullopt);
    pid_t group = std::stoi(read_file(home_ / "pid"));
    EXPECT_TRUE(group_is_gone(group));
}

TEST(Agents, NamesAndDisplayNames) {
    EXPECT_EQ(agent_tool_name(Agent::Claude), "claude");
    EXPECT_EQ(agent_display_name(Agent::Claude), "Claude Code");
    EXPECT_EQ(agent_tool_name(Agent::Codex), "codex");
    EXPECT_EQ(agent_display_name(Agent::Codex), "Codex");
}

// The usual folders for the home /Users/x, in the order in which they are appended; only the first
// depends on the home.
const std::string USUAL_X = "/Users/x/.local/bin:/opt/homebrew/bin:/opt/homebrew/sbin:"
                            "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// The tool's folder comes first, then the shell's entries, then the usual folders, and a repeated
// entry keeps its first place. In the first case /Users/x/.local/bin comes from the tool,
// /opt/homebrew/bin and /usr/bin from the shell, relative is dropped, and the usual folders add
// only what is still absent, starting with /opt/homebrew/sbin.
TEST(LauncherPathValue, Cases) {
    struct Case {
        const char* label;
        std::optional<std::string> tool;
        std::string home;
        std::optional<std::string> shell;
        std::string expected;
    };
    // Control characters drop an entry, including U+0085 (C2 85), but the no-break space U+00A0
    // (C2 A0) does not. Entries are compared as text, so /usr/bin/ and /usr/bin both stay.
    const Case cases[] = {
        {"tool, shell PATH with relative and repeated entries", "/Users/x/.local/bin/claude",
         "/Users/x", "/opt/homebrew/bin:/usr/bin:relative:/usr/bin",
         "/Users/x/.local/bin:/opt/homebrew/bin:/usr/bin:/opt/homebrew/sbin:/usr/local/bin:/bin:"
         "/usr/sbin:/sbin"},
        {"nothing but the usual folders", std::nullopt, "/Users/x", std::nullopt, USUAL_X},
        {"a tab drops the entry, a space does not", std::nullopt, "/Users/x", "/a\tb:/c d",
         "/c d:" + USUAL_X},
        {"empty entries and other control characters", std::nullopt, "/Users/x",
         "::/n\nl:/del\x7f:/c1\xC2\x85:/nbsp\xC2\xA0", "/nbsp\xC2\xA0:" + USUAL_X},
        {"entries that are not UTF-8", "/bad\xff/claude", "/Users/x", "/also\xfe", USUAL_X},
        {"the tool's folder first", "/opt/tools//claude", "/Users/x", "/usr/bin",
         "/opt/tools:/usr/bin:/Users/x/.local/bin:/opt/homebrew/bin:/opt/homebrew/sbin:"
         "/usr/local/bin:/bin:/usr/sbin:/sbin"},
        {"a tool at the root", "/claude", "/Users/x", std::nullopt, "/:" + USUAL_X},
        {"a relative home drops its folder", std::nullopt, "rel", std::nullopt,
         "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"comparison is exact", std::nullopt, "/Users/x", "/usr/bin/:/usr/bin",
         "/usr/bin/:/usr/bin:/Users/x/.local/bin:/opt/homebrew/bin:/opt/homebrew/sbin:"
         "/usr/local/bin:/bin:/usr/sbin:/sbin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_path_value(c.tool, c.home, c.shell), c.expected) << c.label;
    }
}

TEST(FindNpm, TakesTheFirstRegularFileOnThePath) {
    TempDir dir;
    const std::string root = dir.path().string();
    write_file(dir / "real/npm", "#!/bin/sh\n");
    write_file(dir / "second/npm", "#!/bin/sh\n");
    std::filesystem::create_directories(dir / "folder/npm");
    std::filesystem::create_directories(dir / "link");
    std::filesystem::create_symlink(dir / "real/npm", dir / "link/npm");
    std::filesystem::create_directories(dir / "dangling");
    std::filesystem::create_symlink(dir / "none", dir / "dangling/npm");

    // The search passes over an empty entry, a relative one, a folder that does not exist, a
    // folder named npm and a link to nothing. It stops at second, although real has an npm as
    // well.
    EXPECT_EQ(find_npm(":relative:" + root + "/empty:" + root + "/folder:" + root +
                       "/dangling:" + root + "/second:" + root + "/real"),
              root + "/second/npm");
    EXPECT_EQ(find_npm(root + "/link:" + root + "/real"), root + "/link/npm");
    EXPECT_EQ(find_npm(root + "/folder:" + root + "/empty"), std::nullopt);
    EXPECT_EQ(find_npm(""), std::nullopt);
}

TEST(FindNpm, FindsItOnTheLauncherPath) {
    TempDir home;
    write_file(home / ".local/bin/npm", "#!/bin/sh\n");
    // /nowhere is absolute and so stays first in the list, but it holds no npm. The home's own
    // folder comes next, ahead of the system folders, so an npm installed on this machine cannot
    // change the result.
    std::string value = launcher_path_value(std::nullopt, home.path().string(), "/nowhere");
    EXPECT_EQ(find_npm(value), home.path().string() + "/.local/bin/npm");
}

} // namespace
} // namespace tramil
