// Child processes: start one from an argument vector, feed or discard its standard streams, wait
// for it (with or without a limit), kill its whole process group, and describe how it ended.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tramil::process {

enum class Stream {
    Inherit, // the parent's own
    Null,    // /dev/null
    Pipe,    // a pipe the parent reads (stdout/stderr) or that is closed at once (stdin: empty)
};

struct SpawnOptions {
    Stream stdin_mode = Stream::Null;
    Stream stdout_mode = Stream::Inherit;
    Stream stderr_mode = Stream::Inherit;
    bool new_session = false;       // setsid(): the child leads a process group of its own
    std::optional<std::string> cwd; // working folder; the parent's when unset
    // Replaces the whole environment when set ("NAME=value" entries); inherits it otherwise.
    std::optional<std::vector<std::string>> environment;
};

// How a child ended.
struct Termination {
    bool exited = false; // true: exit_status is valid; false: killed by `signal`
    int exit_status = 0;
    int signal = 0;
    bool core_dumped = false;

    bool success() const { return exited && exit_status == 0; }
    // How `program` ended, as a clause of a Spanish sentence: "PROGRAM terminó con el código N",
    // or "a PROGRAM lo paró la señal N (NAME)", with ", que dejó un volcado de memoria" when
    // there is a core.
    std::string describe(std::string_view program) const;
};

Termination termination_from_wait_status(int status);

// A started child. Not copyable; the destructor kills nothing but reaps a child that has ended,
// so callers wait explicitly (wait(), or kill_group() then wait()).
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    pid_t pid() const { return pid_; }
    // Read ends of the pipes asked for; -1 otherwise. Owned by the Child until taken.
    int stdout_fd() const { return stdout_fd_; }
    int take_stdout_fd();
    int take_stderr_fd();

    // Blocks until the child ends.
    Termination wait();
    // Waits at most `limit`; nothing when the child still runs then.
    std::optional<Termination> wait_for(std::chrono::milliseconds limit);
    // SIGKILL to the child's process group (the child must have been started with new_session).
    void kill_group();

  private:
    friend std::optional<Child> spawn(const std::vector<std::string>&, const SpawnOptions&,
                                      std::string*);
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    bool reaped_ = false;
};

// Starts argv[0] (a path; no PATH search) with argv. On failure returns nothing and, when
// `error` is given, stores the operating system's description there.
std::optional<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {},
                           std::string* error = nullptr);

// Sets `name` in this process's own environment, for a library that reads it there, and keeps it
// out of the environment children inherit: they get the user's value, or none where the user had
// none. Call before any other thread runs.
void set_own_variable(const std::string& name, const std::string& value);
// Removes `name` from this process's own environment; children still get the user's value.
void unset_own_variable(const std::string& name);

// Reads a descriptor to its end (retrying on EINTR) and closes it.
std::string read_all_and_close(int fd);

} // namespace tramil::process
