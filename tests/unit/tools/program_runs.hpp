// Running the project's own programs from tests: a short run with its output, or a long-running
// one whose standard output is read line by line. Every wait is bounded; what is started is
// stopped and reaped.
#pragma once

#include "platform/process/process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tramil::testing {

inline std::filesystem::path built_program(const std::string& relative) {
    return std::filesystem::path(TRAMIL_BINARY_DIR) / relative;
}

struct ProgramRun {
    process::Termination termination;
    std::string out;
    std::string err;
    bool finished = false; // false: it overran the limit and was killed
};

// Runs `argv` with exactly `environment`; kills it when it runs longer than `limit`.
inline ProgramRun run_program(const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment,
                              std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    process::SpawnOptions options;
    options.stdout_mode = process::Stream::Pipe;
    options.stderr_mode = process::Stream::Pipe;
    options.new_session = true;
    options.environment = environment;
    std::string error;
    ProgramRun run;
    auto child = process::spawn(argv, options, &error);
    if (!child) {
        run.err = "could not start " + argv.front() + ": " + error;
        return run;
    }
    if (auto done = child->wait_for(limit)) {
        run.termination = *done;
        run.finished = true;
    } else {
        child->kill_group();
        run.termination = child->wait();
    }
    run.out = process::read_all_and_close(child->take_stdout_fd());
    run.err = process::read_all_and_close(child->take_stderr_fd());
    return run;
}

// Reads one line (without its line feed) from `fd`, waiting at most `limit`; nothing on time-out
// or end of file. `buffer` keeps what was read past the line.
inline std::optional<std::string> read_line(int fd, std::string& buffer,
                                            std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (auto end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready{fd, POLLIN, 0};
        int n = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        char chunk[4096];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

// Polls `predicate` every 20 ms for at most `limit`; true as soon as it holds.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (predicate()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ::usleep(20'000);
    }
}

} // namespace tramil::testing
