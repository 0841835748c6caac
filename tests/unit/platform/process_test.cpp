/*
 * Starts real shell children through spawn and checks what they receive from this process and what
 * comes back: output, environment, folder, process group and the way they ended. Tests that
 * capture output take the pipe from the child, read it to its end and call wait for the
 * Termination. The texts that describe an ending are checked on wait statuses made by hand, with
 * no process behind them.
 */
#include "platform/process/process.hpp"
#include "support/eventually.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tramil::process {
namespace {

TEST(Process, CapturesOutputAndExitStatus) {
    SpawnOptions options;
    options.stdout_mode = Stream::Pipe;
    options.stderr_mode = Stream::Pipe;
    auto child = spawn({"/bin/sh", "-c", "printf out; printf err >&2; exit 3"}, options);
    ASSERT_TRUE(child);
    // The pipes are read before wait, since a child blocked on a full pipe would never exit. They
    // are read one after the other, so what the child writes to stderr has to fit in its pipe
    // meanwhile.
    std::string out = read_all_and_close(child->take_stdout_fd());
    std::string err = read_all_and_close(child->take_stderr_fd());
    Termination t = child->wait();
    EXPECT_EQ(out, "out");
    EXPECT_EQ(err, "err");
    EXPECT_TRUE(t.exited);
    EXPECT_EQ(t.exit_status, 3);
    EXPECT_EQ(t.describe("sh"), "sh terminó con el código 3");
}

TEST(Process, AVariableSetForThisProcessOnlyIsNotInherited) {
    // Nothing undoes this at the end, so these tests use variable names of their own.
    set_own_variable("TRAMIL_TEST_OWN_VARIABLE", "1");
    ASSERT_STREQ(std::getenv("TRAMIL_TEST_OWN_VARIABLE"), "1");
    SpawnOptions options;
    options.stdout_mode = Stream::Pipe;
    // ${X-unset} prints "unset" only if X does not exist, so a variable passed on empty would show
    // as nothing. ${PATH:+path} prints "path" only if PATH has a value.
    auto child = spawn({"/bin/sh", "-c",
                        "printf '%s|%s' \"${TRAMIL_TEST_OWN_VARIABLE-unset}\" "
                        "\"${PATH:+path}\""},
                       options);
    ASSERT_TRUE(child);
    std::string out = read_all_and_close(child->take_stdout_fd());
    child->wait();
    EXPECT_EQ(out, "unset|path"); // the rest of the environment is inherited as it was

    // An environment given explicitly is passed as it is.
    options.environment = std::vector<std::string>{"TRAMIL_TEST_OWN_VARIABLE=given"};
    child = spawn({"/bin/sh", "-c", "printf %s \"$TRAMIL_TEST_OWN_VARIABLE\""}, options);
    ASSERT_TRUE(child);
    out = read_all_and_close(child->take_stdout_fd());
    child->wait();
    EXPECT_EQ(out, "given");
}

TEST(Process, ChildrenGetTheUsersValuesOfVariablesChangedOrRemovedHere) {
    ::setenv("TRAMIL_TEST_USER_CHANGED", "user", 1);
    ::setenv("TRAMIL_TEST_USER_REMOVED", "kept", 1);
    // The setenv calls above play the user's part and have to come first, so that there is a value
    // to remember. The second change finds "ours" in place and must not take that for the user's
    // value.
    set_own_variable("TRAMIL_TEST_USER_CHANGED", "ours");
    set_own_variable("TRAMIL_TEST_USER_CHANGED", "ours again"); // the user's value stays known
    unset_own_variable("TRAMIL_TEST_USER_REMOVED");
    ASSERT_STREQ(std::getenv("TRAMIL_TEST_USER_CHANGED"), "ours again");
    ASSERT_EQ(std::getenv("TRAMIL_TEST_USER_REMOVED"), nullptr);
    SpawnOptions options;
    options.stdout_mode = Stream::Pipe;
    auto child = spawn({"/bin/sh", "-c",
                        "printf '%s|%s' \"${TRAMIL_TEST_USER_CHANGED-unset}\" "
                        "\"${TRAMIL_TEST_USER_REMOVED-unset}\""},
                       options);
    ASSERT_TRUE(child);
    std::string out = read_all_and_close(child->take_stdout_fd());
    child->wait();
    EXPECT_EQ(out, "user|kept");
}

TEST(Process, StandardInputIsEmptyWhenPiped) {
    SpawnOptions options;
    options.stdin_mode = Stream::Pipe;
    options.stdout_mode = Stream::Pipe;
    // cat ends only when no writer holds the other end of its input; if one stayed open, the read
    // below would wait forever.
    auto child = spawn({"/bin/sh", "-c", "cat; echo end"}, options);
    ASSERT_TRUE(child);
    EXPECT_EQ(read_all_and_close(child->take_stdout_fd()), "end\n");
    EXPECT_TRUE(child->wait().success());
}

TEST(Process, MissingProgramIsAnErrorWithTheSystemsText) {
    std::string error;
    // The failure to start comes back from spawn itself, as no child and a text, not as a child
    // that exits with an error.
    auto child = spawn({"/nonexistent/tool"}, {}, &error);
    EXPECT_FALSE(child);
    EXPECT_EQ(error, "No such file or directory");
}

TEST(Process, DescribesSignalsAndCores) {
    struct Case {
        // As waitpid gives it: the exit code in the second byte, the signal in the low seven bits,
        // and 0x80 for a core dump. 5 << 8 is exit code 5, and SIGSEGV | 0x80 is signal 11 with a
        // dump. A signal without a known name, 64 here, gets its number alone.
        int status;
        std::string text;
    } cases[] = {
        {0, "sh terminó con el código 0"},
        {5 << 8, "sh terminó con el código 5"},
        {SIGKILL, "a sh lo paró la señal 9 (SIGKILL)"},
        {SIGSEGV | 0x80, "a sh lo paró la señal 11 (SIGSEGV), que dejó un volcado de memoria"},
        {SIGTERM, "a sh lo paró la señal 15 (SIGTERM)"},
        {64, "a sh lo paró la señal 64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(termination_from_wait_status(c.status).describe("sh"), c.text) << c.status;
    }
}

TEST(Process, WaitForGivesUpThenKillGroupEndsEveryMember) {
    SpawnOptions options;
    // Makes the child the leader of its own group, so its pid is also the group's number and the
    // signal does not reach this test.
    options.new_session = true;
    // The shell starts a grandchild in the same group, then both sleep.
    auto child = spawn({"/bin/sh", "-c", "sleep 30 & sleep 30"}, options);
    ASSERT_TRUE(child);
    // Giving up must leave the child unreaped, or the wait below would have no status to return.
    EXPECT_FALSE(child->wait_for(std::chrono::milliseconds(100)));
    pid_t group = child->pid();
    child->kill_group();
    Termination t = child->wait();
    EXPECT_FALSE(t.exited);
    EXPECT_EQ(t.signal, SIGKILL);
    // The grandchild went with the group; it may linger as a zombie of init for a moment.
    testing::eventually([group] { return ::kill(-group, 0) != 0; });
    // Signal 0 sends nothing and only asks whether the group has members. errno is cleared so that
    // ESRCH can only come from this call.
    errno = 0;
    EXPECT_EQ(::kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, RunsInTheGivenFolderWithTheGivenEnvironment) {
    SpawnOptions options;
    options.stdout_mode = Stream::Pipe;
    options.cwd = "/tmp";
    // Replaces the whole environment, so HOME is unset in the child. PATH is not needed: the shell
    // has a full path, and pwd and echo are built into it.
    options.environment = std::vector<std::string>{"ONLY=this"};
    auto child = spawn({"/bin/sh", "-c", "pwd; echo \"$ONLY\"; echo \"${HOME-unset}\""}, options);
    ASSERT_TRUE(child);
    EXPECT_EQ(read_all_and_close(child->take_stdout_fd()), "/tmp\nthis\nunset\n");
    EXPECT_TRUE(child->wait().success());
}

} // namespace
} // namespace tramil::process
