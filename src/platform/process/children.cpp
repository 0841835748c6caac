#include "platform/process/children.hpp"

#include "base/thread.hpp"
#include "platform/files/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tramil::process {
namespace {

using Clock = std::chrono::steady_clock;

// How long the code that started a child gets to reap it itself once it has ended.
constexpr auto STARTER_REAPS_WITHIN = std::chrono::milliseconds(200);
constexpr std::size_t CHILDREN_LIST_MAX_BYTES = 1 << 20;
// Children may be started while the others are ended; they are ended in a further round.
constexpr int ROUNDS = 3;

void short_pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Sends `sig` to the child, or to its whole process group when it leads one of its own.
void signal_child(pid_t pid, int sig) {
    pid_t group = ::getpgid(pid);
    if (group == pid && group != ::getpgrp()) {
        ::kill(-pid, sig);
    } else {
        ::kill(pid, sig);
    }
}

bool all_ended(const std::vector<pid_t>& children) {
    return std::all_of(children.begin(), children.end(), has_ended);
}

// Runs `pause` until every child has ended or `limit` has passed.
void wait_for_ends(const std::vector<pid_t>& children, std::chrono::milliseconds limit,
                   const std::function<void()>& pause) {
    auto deadline = Clock::now() + limit;
    while (!all_ended(children) && Clock::now() < deadline) {
        pause();
    }
}

// True when `pid` was reaped now; also true when it was not (or no longer) a child.
bool reap(pid_t pid, bool* reaped_here = nullptr) {
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (reaped_here) {
                *reaped_here = true;
            }
            return true;
        }
        if (r == 0) {
            return false;
        }
        if (errno != EINTR) {
            return true;
        }
    }
}

void give_back_child_signal() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0) {
        return;
    }
    if (current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(SIGCHLD, &standard, nullptr);
    }
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits for the children to end, each by its own descriptor where the system has them (checked
// every second otherwise), and reaps each of them and nothing else. A pid stays with its child
// until the child is reaped, nothing else in the program waits for these (every waiter names the
// pid it started, none waits for any child), and each pid is dropped the moment it is reaped: so
// a pid here never names a child started later, whose status stays for its own waiter.
void reap_as_they_end(std::vector<pid_t> children) {
    std::vector<pollfd> watched;
    watched.reserve(children.size());
    for (pid_t pid : children) {
        watched.push_back(pollfd{open_pidfd(pid), POLLIN, 0});
    }
    while (!children.empty()) {
        bool every_one_watched =
            std::all_of(watched.begin(), watched.end(), [](const pollfd& p) { return p.fd >= 0; });
        ::poll(watched.data(), watched.size(), every_one_watched ? -1 : 1000);
        for (std::size_t i = children.size(); i-- > 0;) {
            if (reap(children[i])) {
                if (watched[i].fd >= 0) {
                    ::close(watched[i].fd);
                }
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

} // namespace

std::vector<pid_t> child_processes() {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::istringstream list(
            files::read_regular_file_or_nothing(task.path() / "children", CHILDREN_LIST_MAX_BYTES)
                .value_or(""));
        pid_t child = 0;
        while (list >> child) {
            if (std::find(children.begin(), children.end(), child) == children.end()) {
                children.push_back(child);
            }
        }
    }
    return children;
}

bool has_ended(pid_t pid) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            return info.si_pid == pid;
        }
        if (errno != EINTR) {
            return true;
        }
    }
}

// Used right before the image is replaced: should a starter reap its child between the listing
// and the reaping here, and its pid be reused at once, the child reaped here would be one whose
// waiter goes with the old image anyway.
EndedChildren end_all_children(std::chrono::milliseconds grace,
                               const std::function<void()>& pause) {
    const std::function<void()>& step = pause ? pause : std::function<void()>(short_pause);
    EndedChildren ended;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<pid_t> children = child_processes();
        if (children.empty()) {
            break;
        }
        std::vector<pid_t> running;
        for (pid_t pid : children) {
            if (!has_ended(pid)) {
                signal_child(pid, SIGTERM);
                // A stopped child only sees the request once it runs again.
                signal_child(pid, SIGCONT);
                running.push_back(pid);
            }
        }
        ended.asked += running.size();
        wait_for_ends(running, grace, step);
        for (pid_t pid : running) {
            if (!has_ended(pid)) {
                signal_child(pid, SIGKILL);
                ++ended.killed;
            }
        }
        wait_for_ends(running, grace, step);
        // Whoever started a child and waits for it gets the first chance to reap it.
        auto deadline = Clock::now() + STARTER_REAPS_WITHIN;
        auto still_unreaped = [&children] {
            return std::any_of(children.begin(), children.end(), [](pid_t pid) {
                siginfo_t info{};
                return ::waitid(P_PID, static_cast<id_t>(pid), &info,
                                WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == pid;
            });
        };
        while (still_unreaped() && Clock::now() < deadline) {
            step();
        }
        for (pid_t pid : children) {
            bool here = false;
            reap(pid, &here);
            ended.reaped += here ? 1 : 0;
        }
    }
    return ended;
}

InheritedChildren reap_inherited_children() {
    give_back_child_signal();
    std::vector<pid_t> children = child_processes();
    InheritedChildren inherited;
    inherited.found = children.size();
    std::erase_if(children, [](pid_t pid) { return reap(pid); });
    inherited.running = children.size();
    if (children.empty()) {
        return inherited;
    }
    // Without the thread they stay unreaped until the process ends; nothing depends on them.
    start_thread("tramil-reaper", [children = std::move(children)]() mutable {
        reap_as_they_end(std::move(children));
    });
    return inherited;
}

} // namespace tramil::process
