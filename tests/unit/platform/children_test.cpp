/*
 * Checks how the process code lists, ends and reaps children, using real /bin/sh processes. The
 * helpers start children with bare posix_spawn and inspect them with waits that leave the exit
 * status in place, so looking never changes what is being tested. Each test first polls or waits
 * until its children reach the needed state, then makes the call under test and compares the
 * counts it returns. Children belong to the whole test process, so one left over from a test would
 * show up in the exact counts of the next.
 */
#include "platform/process/children.hpp"
#include "platform/process/process.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tramil::process {
namespace {

using namespace std::chrono_literals;

// A child started behind the back of process::Child, as the image before an exec started them.
pid_t start_unknown(const char* script) {
    const char* argv[] = {"/bin/sh", "-c", script, nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
}

// True when `pid` is no longer a child of this process at all (not even a zombie).
bool is_gone(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves a zombie in place and WNOHANG returns 0 for a running child, so only a pid
    // that was reaped or never was a child gives ECHILD.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 &&
           errno == ECHILD;
}

template <class Condition> bool becomes(Condition holds, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that turns true during the last sleep still
    // counts.
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool becomes_gone(pid_t pid, std::chrono::milliseconds limit) {
    return becomes([pid] { return is_gone(pid); }, limit);
}

bool is_child(pid_t pid) {
    std::vector<pid_t> children = child_processes();
    return std::find(children.begin(), children.end(), pid) != children.end();
}

TEST(Children, ListsRunningAndEndedChildrenAndTellsWhichEnded) {
    pid_t quick = start_unknown("exit 0");
    pid_t slow = start_unknown("exec sleep 30"); // no grandchild left behind by the kill below
    EXPECT_TRUE(becomes([quick] { return has_ended(quick); }, 5000ms));
    EXPECT_FALSE(has_ended(slow));
    // Looking does not reap: the ended child is still there for its waiter.
    EXPECT_TRUE(is_child(quick));
    EXPECT_TRUE(is_child(slow));
    kill(slow, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(quick, &status, 0), quick);
    EXPECT_EQ(waitpid(slow, &status, 0), slow);
}

TEST(Children, EndAllAsksThenKillsAndReapsEveryChild) {
    testing::TempDir dir;
    const std::string trapped = (dir / "trapped").string();
    pid_t polite = start_unknown("exec sleep 30");
    // The file is created after the trap is set, so its existence proves that SIGTERM is already
    // ignored.
    pid_t stubborn = start_unknown(
        ("trap '' TERM; : > '" + trapped + "'; while :; do sleep 0.05; done").c_str());
    pid_t zombie = start_unknown("exit 4");
    SpawnOptions grouped;
    grouped.new_session = true;
    std::optional<Child> leader = spawn({"/bin/sh", "-c", "sleep 30 & wait"}, grouped);
    ASSERT_TRUE(leader);
    pid_t stopped = start_unknown("exec sleep 30");
    kill(stopped, SIGSTOP);
    // The trap, the stop and the early end are in place before the request comes.
    siginfo_t info{};
    // Blocks until the stop has taken effect; WNOWAIT keeps the stop report available to later
    // waits.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(stopped), &info, WSTOPPED | WNOWAIT), 0);
    ASSERT_TRUE(
        becomes([&] { return has_ended(zombie) && std::filesystem::exists(trapped); }, 5000ms));

    EndedChildren ended = end_all_children(300ms);

    EXPECT_TRUE(child_processes().empty());
    for (pid_t pid : {polite, stubborn, zombie, leader->pid(), stopped}) {
        EXPECT_TRUE(is_gone(pid)) << pid;
    }
    // Asked are polite, stubborn, leader and stopped; the zombie had already ended but still
    // counts as reaped, which makes 5. The one kill is stubborn's, so the stopped child has to end
    // without SIGKILL, though a SIGTERM stays pending until a stopped process is continued.
    EXPECT_EQ(ended.asked, 4u);
    EXPECT_EQ(ended.killed, 1u);
    EXPECT_EQ(ended.reaped, 5u);
}

TEST(Children, EndAllLeavesTheReapingToAWaiterThatIsThere) {
    std::optional<Child> child = spawn({"/bin/sh", "-c", "exec sleep 30"});
    ASSERT_TRUE(child);
    std::optional<Termination> seen;
    std::thread waiter([&] { seen = child->wait(); });
    EndedChildren ended = end_all_children(1000ms);
    // The thread writes `seen` by reference, so it may be read only after the join.
    waiter.join();
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->exited);
    EXPECT_EQ(seen->signal, SIGTERM);
    EXPECT_EQ(ended.asked, 1u);
    // The waiter collected the status, so nothing was left to reap here.
    EXPECT_EQ(ended.reaped, 0u);
}

TEST(Children, InheritedChildrenAreReapedAsTheyEndWithoutStealingLaterOnes) {
    pid_t ended_already = start_unknown("exit 0");
    // Still running when the call below counts it, yet gone before the loop is over: 20 rounds of
    // at least 0.02 s take 0.4 s, more than 0.3 s.
    pid_t ends_later = start_unknown("sleep 0.3");
    ASSERT_TRUE(becomes([ended_already] { return has_ended(ended_already); }, 5000ms));
    InheritedChildren inherited = reap_inherited_children();
    EXPECT_EQ(inherited.found, 2u);
    EXPECT_EQ(inherited.running, 1u);
    // No polling here: a child that had already ended must be reaped before the call returns.
    EXPECT_TRUE(is_gone(ended_already));

    // Children started afterwards keep their exit status for their own waiter, also while the
    // inherited one ends and is reaped.
    for (int i = 0; i < 20; ++i) {
        std::optional<Child> own = spawn({"/bin/sh", "-c", "sleep 0.02; exit 7"});
        ASSERT_TRUE(own);
        Termination t = own->wait();
        EXPECT_TRUE(t.exited);
        EXPECT_EQ(t.exit_status, 7);
    }
    EXPECT_TRUE(becomes_gone(ends_later, 5000ms));
}

TEST(Children, InheritedIgnoredChildSignalGetsItsDefaultBack) {
    struct sigaction ignore {};
    // While SIGCHLD is ignored the kernel discards exit statuses, and a wait fails with ECHILD
    // instead of reporting the 5 expected below.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
    reap_inherited_children();
    struct sigaction now {};
    sigaction(SIGCHLD, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    std::optional<Child> own = spawn({"/bin/sh", "-c", "exit 5"});
    ASSERT_TRUE(own);
    Termination t = own->wait();
    EXPECT_TRUE(t.exited);
    EXPECT_EQ(t.exit_status, 5);
    // The disposition is process-wide, so the earlier one is put back for the other tests.
    sigaction(SIGCHLD, &before, nullptr);
}

} // namespace
} // namespace tramil::process
