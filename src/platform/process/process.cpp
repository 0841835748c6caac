/*
 * Starts programs with posix_spawn and returns an owner of the pid and of the read ends of its
 * output pipes. The caller drains or takes those descriptors and then collects the status with a
 * blocking or a timed wait. Both waits set the flag that keeps the destructor and kill_group away
 * from a pid the system may have given to another process. A process-wide list of variables
 * changed for this process alone lets spawn hand children the user's values instead.
 */
#include "platform/process/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// macOS's <unistd.h> does not declare it.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace tramil::process {
namespace {

// wait_for looks at the child after 1 ms, then after twice as long each time: a quick child is
// seen at once, and one that takes its time is looked at no more often than this.
constexpr std::chrono::milliseconds FIRST_LOOK{1};
constexpr std::chrono::milliseconds LONGEST_LOOK{20};

// The reset to -1 makes a second call do nothing, so a number since reused for another file is not
// closed by mistake.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Closes whatever ends it still holds; an end that must outlive it is taken out by leaving -1 in
// its place.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open(std::string* error) {
        int fds[2];
        // Close-on-exec from the start keeps both ends out of programs another thread may be
        // starting. The duplicate that spawn puts on the child's standard stream does not carry
        // the flag, so that one survives the exec.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            if (error) {
                *error = std::strerror(errno);
            }
            return false;
        }
        read = fds[0];
        write = fds[1];
        return true;
    }
    ~Pipe() {
        close_fd(read);
        close_fd(write);
    }
};

// Null for a signal not listed, such as a real-time one; describe then gives the number alone.
const char* signal_name(int sig) {
    switch (sig) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGKILL:
        return "SIGKILL";
    case SIGUSR1:
        return "SIGUSR1";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGUSR2:
        return "SIGUSR2";
    case SIGPIPE:
        return "SIGPIPE";
    case SIGALRM:
        return "SIGALRM";
    case SIGTERM:
        return "SIGTERM";
    case SIGCHLD:
        return "SIGCHLD";
    case SIGCONT:
        return "SIGCONT";
    case SIGSTOP:
        return "SIGSTOP";
    case SIGTSTP:
        return "SIGTSTP";
    case SIGTTIN:
        return "SIGTTIN";
    case SIGTTOU:
        return "SIGTTOU";
    case SIGURG:
        return "SIGURG";
    case SIGXCPU:
        return "SIGXCPU";
    case SIGXFSZ:
        return "SIGXFSZ";
    case SIGVTALRM:
        return "SIGVTALRM";
    case SIGPROF:
        return "SIGPROF";
    case SIGWINCH:
        return "SIGWINCH";
    case SIGIO:
        return "SIGIO";
    case SIGSYS:
        return "SIGSYS";
    default:
        return nullptr;
    }
}

// A variable changed for this process only, and the user's entry ("NAME=value") that children
// get instead, when there was one.
struct OwnVariable {
    std::string name;
    // Kept as a whole entry because spawn puts a pointer to this very text into the child's
    // environment.
    std::optional<std::string> user_entry;
};

// Written before any other thread runs.
std::vector<OwnVariable>& own_variables() {
    static std::vector<OwnVariable> variables;
    return variables;
}

bool is_own_variable(std::string_view entry) {
    for (const OwnVariable& variable : own_variables()) {
        const std::string& name = variable.name;
        // The `=` right after the name tells variables with a common prefix apart: `FOO` matches
        // `FOO=1` but not `FOOBAR=1`. The size test keeps that index in range.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return true;
        }
    }
    return false;
}

// Records `name` as changed here, with the value the user gave it (the first change counts).
void remember_user_value(const std::string& name) {
    // On a second change the environment already holds this process's own value, which would be
    // recorded as the user's.
    for (const OwnVariable& variable : own_variables()) {
        if (variable.name == name) {
            return;
        }
    }
    const char* value = ::getenv(name.c_str());
    own_variables().push_back(
        {name, value != nullptr ? std::optional<std::string>(name + "=" + value) : std::nullopt});
}

} // namespace

std::string Termination::describe(std::string_view program) const {
    if (exited) {
        return std::string(program) + " terminó con el código " + std::to_string(exit_status);
    }
    // For `foo` stopped by signal 11 this builds "a foo lo paró la señal 11 (SIGSEGV)".
    std::string text = "a " + std::string(program) + " lo paró la señal " + std::to_string(signal);
    if (const char* name = signal_name(signal)) {
        text += " (";
        text += name;
        text += ')';
    }
    if (core_dumped) {
        text += ", que dejó un volcado de memoria";
    }
    return text;
}

// The raw status packs several facts together, so it is only read through the macros; on Linux,
// exit code 3 arrives as 768. A status of neither kind leaves the defaults.
Termination termination_from_wait_status(int status) {
    Termination t;
    if (WIFEXITED(status)) {
        t.exited = true;
        t.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        t.signal = WTERMSIG(status);
        t.core_dumped = WCOREDUMP(status);
    }
    return t;
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), stdout_fd_(other.stdout_fd_), stderr_fd_(other.stderr_fd_),
      reaped_(other.reaped_) {
    // With pid -1 the moved-from object neither reaps nor signals, and its descriptors are closed
    // once, by the new owner.
    other.pid_ = -1;
    other.stdout_fd_ = -1;
    other.stderr_fd_ = -1;
}

Child& Child::operator=(Child&& other) noexcept {
    // After the swaps `moved` holds the child this object had before, and its destructor closes
    // those pipe ends and tries to reap that child. Assigning an object to itself ends with the
    // same values.
    Child moved(std::move(other));
    std::swap(pid_, moved.pid_);
    std::swap(stdout_fd_, moved.stdout_fd_);
    std::swap(stderr_fd_, moved.stderr_fd_);
    std::swap(reaped_, moved.reaped_);
    return *this;
}

Child::~Child() {
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
    // Destruction never blocks: a child that has ended is reaped, one still running is neither
    // killed nor waited for.
    if (pid_ > 0 && !reaped_) {
        int status = 0;
        ::waitpid(pid_, &status, WNOHANG);
    }
}

// The caller now has to close the descriptor. A further call gives -1, which read_all_and_close
// turns into empty text.
int Child::take_stdout_fd() {
    return std::exchange(stdout_fd_, -1);
}
int Child::take_stderr_fd() {
    return std::exchange(stderr_fd_, -1);
}

// Has no time limit. A child blocked on a full output pipe does not end, so piped output must be
// drained or closed before this.
Termination Child::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        // Any other error, such as ECHILD after the child was reaped elsewhere, means the status
        // cannot be had; the default result is returned and the pid is not used again.
        if (errno != EINTR) {
            reaped_ = true;
            return Termination{};
        }
    }
    reaped_ = true;
    return termination_from_wait_status(status);
}

std::optional<Termination> Child::wait_for(std::chrono::milliseconds limit) {
    // A pidfd would wake at once; polling in short steps keeps this portable and simple.
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto step = FIRST_LOOK;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return termination_from_wait_status(status);
        }
        if (r < 0 && errno != EINTR) {
            reaped_ = true;
            return Termination{};
        }
        auto now = std::chrono::steady_clock::now();
        // Tested after the look at the child, so even a limit of zero looks once. Nothing returned
        // means the child is still unreaped, and waiting again or kill_group remains possible.
        if (now >= deadline) {
            return std::nullopt;
        }
        // The sleep is cut to the time left: with a limit of 10 ms the looks come at about 0, 1,
        // 3, 7 and 10 ms.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(step, deadline - now));
        step = std::min(step * 2, LONGEST_LOOK);
    }
}

// The negative pid names the process group the child leads when it was spawned with `new_session`;
// otherwise it starts in this process's group, which is not signalled. The child still has to be
// waited for afterwards.
void Child::kill_group() {
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
    }
}

void set_own_variable(const std::string& name, const std::string& value) {
    // Must come before the change, while the environment still holds the user's value.
    remember_user_value(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_own_variable(const std::string& name) {
    remember_user_value(name);
    ::unsetenv(name.c_str());
}

std::optional<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& options,
                           std::string* error) {
    if (argv.empty()) {
        if (error) {
            *error = "empty argument vector";
        }
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Frees both objects on every return below, the early ones included.
    struct Cleanup {
        posix_spawn_file_actions_t* a;
        posix_spawnattr_t* b;
        ~Cleanup() {
            posix_spawn_file_actions_destroy(a);
            posix_spawnattr_destroy(b);
        }
    } cleanup{&actions, &attributes};

    Pipe out, err;
    auto setup = [&](Stream mode, int target, Pipe& pipe, int open_flags) -> bool {
        switch (mode) {
        case Stream::Inherit:
            return true;
        case Stream::Null:
            return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", open_flags, 0) ==
                   0;
        case Stream::Pipe:
            if (!pipe.open(error)) {
                return false;
            }
            // The child reads from its standard input and writes to the other two, hence the
            // opposite ends.
            return posix_spawn_file_actions_adddup2(
                       &actions, target == STDIN_FILENO ? pipe.read : pipe.write, target) == 0;
        }
        return false;
    };
    Pipe in;
    if (!setup(options.stdin_mode, STDIN_FILENO, in, O_RDONLY) ||
        !setup(options.stdout_mode, STDOUT_FILENO, out, O_WRONLY) ||
        !setup(options.stderr_mode, STDERR_FILENO, err, O_WRONLY)) {
        // Pipe::open may already have given a more exact reason, which is kept.
        if (error && error->empty()) {
            *error = "cannot prepare the child's streams";
        }
        return std::nullopt;
    }
    // Done in the child, because the working directory here is shared by all threads.
    if (options.cwd) {
        posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());
    }
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_session) {
        // A session leader also leads a new process group numbered like its pid, which kill_group
        // relies on.
        flags |= POSIX_SPAWN_SETSID;
    }
    // Blocked and ignored signals would otherwise pass through the exec, and the program could
    // miss a SIGTERM that a thread here had blocked.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        // The pointers borrow from `argv`, which outlives the call; the cast only satisfies the C
        // signature.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    char** envp = environ;
    // An environment given by the caller is passed exactly as it is, without putting the user's
    // values back.
    if (options.environment) {
        for (const auto& e : *options.environment) {
            env.push_back(const_cast<char*>(e.c_str()));
        }
        env.push_back(nullptr);
        envp = env.data();
    } else if (!own_variables().empty()) {
        // If the user had FOO=1 and this process set FOO=2, FOO=2 is skipped here and FOO=1 added
        // below. A variable the user never had is left out altogether.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!is_own_variable(*entry)) {
                env.push_back(*entry);
            }
        }
        for (OwnVariable& variable : own_variables()) {
            if (variable.user_entry) {
                env.push_back(variable.user_entry->data());
            }
        }
        env.push_back(nullptr);
        envp = env.data();
    }

    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), envp);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        if (error) {
            *error = std::strerror(rc);
        }
        return std::nullopt;
    }
    Child child;
    child.pid_ = pid;
    // An empty standard input: the write end closes with `in`.
    if (options.stdout_mode == Stream::Pipe) {
        // Only the read end is kept. The write end closes with `out` on return; left open here, it
        // would keep a reader from ever seeing the end of the output.
        child.stdout_fd_ = std::exchange(out.read, -1);
    }
    if (options.stderr_mode == Stream::Pipe) {
        child.stderr_fd_ = std::exchange(err.read, -1);
    }
    return child;
}

// Reads until every holder of the write end has closed it, including processes the child itself
// started. When both outputs are piped, draining one while the child fills the other can leave
// both sides waiting.
std::string read_all_and_close(int fd) {
    std::string text;
    if (fd < 0) {
        return text;
    }
    char buffer[8192];
    for (;;) {
        // An interrupted read is tried again; any other error ends the loop like the end of the
        // output, and the text so far is returned.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

} // namespace tramil::process
