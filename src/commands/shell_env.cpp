/*
 * Finds the programs a launcher needs and composes its PATH value. shell_path asks an interactive
 * login shell for its PATH: a reader thread drains the pipe through a MarkerLineScanner and hands
 * the result over a ProbeChannel, while the caller waits no longer than its limit and then kills
 * the shell's process group. find_agent_tool tries fixed folders before it runs a shell through
 * run_bounded. launcher_path_value merges what both found with the usual folders, and find_npm
 * searches such a value. A probe or search that fails gives an empty optional, without saying why.
 */
#include "commands/shell_env.hpp"

#include "base/fault.hpp"
#include "base/thread.hpp"
#include "commands/shell_output.hpp"
#include "panel/installation_record.hpp"
#include "platform/process/process.hpp"
#include "platform/text/unicode.hpp"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace tramil {
namespace {

constexpr std::size_t READ_CHUNK = 8192;

bool is_regular_file(std::string_view path) {
    // c_str() would end at an embedded NUL, and stat would then test a different, shorter path.
    if (path.find('\0') != std::string_view::npos) {
        return false;
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts; the execute permission is
    // not examined.
    return ::stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> split_at_colons(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        // At the last part colon is npos and the huge count is clamped by substr to the rest of
        // the text. Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives
        // one empty part, so callers must filter.
        parts.emplace_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos) {
            return parts;
        }
        start = colon + 1;
    }
}

// The folder holding the last component, with the separators between them dropped; nothing for
// a path that has no parent ("/", "", a bare name gives "").
std::optional<std::string> parent_folder(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path.empty() || path == "/") {
        return std::nullopt;
    }
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string();
    }
    // For "/usr/bin/claude" this is "/usr/bin"; for "/claude" the slash is at 0 and the empty
    // parent becomes "/" below.
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') {
        parent.remove_suffix(1);
    }
    return std::string(parent.empty() ? "/" : parent);
}

// The probe's one-message channel between the reader thread and the waiting caller.
struct ProbeChannel {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::optional<std::string> answer;

    void finish(std::optional<std::string> value) {
        {
            // Both fields change under one lock, so a waiter that sees finished also sees the
            // final answer.
            std::lock_guard lock(mutex);
            finished = true;
            answer = std::move(value);
        }
        changed.notify_all();
    }
};

// Reads the shell's output until the marker line; only marker lines are kept in memory.
void read_probe_output(int fd, const std::shared_ptr<ProbeChannel>& channel) {
    MarkerLineScanner scanner;
    char buffer[READ_CHUNK];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file and a read error end the scan alike, without an answer.
        if (n <= 0) {
            break;
        }
        if (std::optional<std::string> answer =
                scanner.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            ::close(fd);
            // finish must run on both ways out of the loop, or the caller would sleep for its
            // whole limit.
            channel->finish(std::move(answer));
            return;
        }
    }
    ::close(fd);
    channel->finish(std::nullopt);
}

// Kills the child's process group and the child itself, and reaps it.
void kill_and_reap(process::Child& child) {
    child.kill_group();
    // A zero wait only asks whether the child has ended. The direct SIGKILL is for a child that
    // the group kill did not end at once, and the blocking wait after it leaves no zombie.
    if (!child.wait_for(std::chrono::milliseconds(0))) {
        ::kill(child.pid(), SIGKILL);
        child.wait();
    }
}

// Runs argv in a session of its own and collects its standard output; nothing when it cannot be
// started, does not end within `limit` (then its group is killed) or ends unsuccessfully.
std::optional<std::string> run_bounded(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds limit) {
    process::SpawnOptions options;
    options.stdin_mode = process::Stream::Null;
    options.stdout_mode = process::Stream::Pipe;
    options.stderr_mode = process::Stream::Null;
    options.new_session = true;
    auto child = process::spawn(argv, options);
    if (!child) {
        return std::nullopt;
    }
    // One deadline covers both reading and exiting: with a limit of 8000 ms and end of output
    // after 3000 ms, about 5000 ms remain for the exit.
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline - std::chrono::steady_clock::now(),
                     std::chrono::steady_clock::duration::zero()));
    };
    int fd = child->stdout_fd();
    std::string output;
    char buffer[READ_CHUNK];
    bool at_end = false;
    while (!at_end) {
        auto left = remaining();
        if (left.count() == 0) {
            break;
        }
        pollfd watch{fd, POLLIN, 0};
        int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // A timeout or an interrupted poll goes back to the top, where the remaining time is
        // computed afresh, so signals cannot extend the limit.
        if (ready <= 0) {
            continue;
        }
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            at_end = true;
        }
    }
    std::optional<process::Termination> ended;
    // End of output does not mean the process has ended, so its exit is awaited too. When the loop
    // stopped early, ended stays empty and the child is killed below.
    if (at_end) {
        ended = child->wait_for(remaining());
    }
    if (!ended) {
        kill_and_reap(*child);
        return std::nullopt;
    }
    if (!ended->success()) {
        return std::nullopt;
    }
    return output;
}

} // namespace

// find_agent_tool uses this name both as a file name and as an unquoted word in a shell command,
// so a new agent's name must hold no spaces or shell characters.
std::string_view agent_tool_name(Agent agent) {
    switch (agent) {
    case Agent::Claude:
        return "claude";
    case Agent::Codex:
        return "codex";
    }
    return {};
}

std::string_view agent_display_name(Agent agent) {
    switch (agent) {
    case Agent::Claude:
        return "Claude Code";
    case Agent::Codex:
        return "Codex";
    }
    return {};
}

std::vector<std::string> usual_folders(std::string_view home) {
    return {join_path(home, ".local/bin"),
            "/opt/homebrew/bin",
            "/opt/homebrew/sbin",
            "/usr/local/bin",
            "/usr/bin",
            "/bin",
            "/usr/sbin",
            "/sbin"};
}

bool has_control_character(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto c = text::decode_utf8(text, pos);
        if (!c) {
            // An ill-formed byte is stepped over, not counted as a control character.
            ++pos;
            continue;
        }
        if (*c < 32 || (*c >= 127 && *c <= 159)) {
            return true;
        }
    }
    return false;
}

bool is_usable_path_entry(std::string_view entry) {
    // The order matters: has_control_character expects valid UTF-8, so validity is tested first.
    // Relative entries such as "bin" or "." are refused.
    return !entry.empty() && entry.front() == '/' && text::is_valid_utf8(entry) &&
           !has_control_character(entry);
}

std::optional<std::string> shell_path(std::chrono::milliseconds limit) {
    // The leading line break puts the marker at the start of a line even when startup files
    // printed text without ending it; the trailing one completes the line, without which the
    // scanner gives no answer. Passing PATH as an argument to %s keeps percent signs in it
    // literal.
    std::string script = "printf '\\n" + std::string(PATH_MARKER) + "%s\\n' \"$PATH\"";
    process::SpawnOptions options;
    options.stdin_mode = process::Stream::Null;
    options.stdout_mode = process::Stream::Pipe;
    options.stderr_mode = process::Stream::Null;
    options.new_session = true;
    auto child = process::spawn({std::string(SHELL), "-l", "-i", "-c", script}, options);
    if (!child) {
        return std::nullopt;
    }
    // Shared ownership lets the reader outlive this call: a process that left the shell's group
    // may still hold the pipe open after the kill.
    auto channel = std::make_shared<ProbeChannel>();
    int fd = child->take_stdout_fd();
    // The reader thread owns the descriptor and closes it; only when the thread does not start
    // must it be closed here.
    if (!start_thread("tramil-shell", [fd, channel] { read_probe_output(fd, channel); })) {
        ::close(fd);
        kill_and_reap(*child);
        return std::nullopt;
    }
    std::optional<std::string> answer;
    {
        std::unique_lock lock(channel->mutex);
        // The predicate covers an answer that came before the wait began as well as spurious
        // wakeups. On a timeout the answer is still empty.
        channel->changed.wait_for(lock, limit, [&] { return channel->finished; });
        answer = channel->answer;
    }
    // The kill follows success too, since the shell or jobs from its startup files may still be
    // running.
    kill_and_reap(*child);
    if (answer && answer->empty()) {
        return std::nullopt;
    }
    return answer;
}

std::optional<std::string> find_agent_tool(Agent agent, std::string_view home,
                                           std::chrono::milliseconds limit) {
    const std::string tool(agent_tool_name(agent));
    // A hit in these folders spares the cost of starting a shell.
    for (const std::string& folder :
         {join_path(home, ".local/bin"), std::string("/opt/homebrew/bin"),
          std::string("/usr/local/bin")}) {
        std::string candidate = join_path(folder, tool);
        if (is_regular_file(candidate)) {
            return candidate;
        }
    }
    // Without -i, zsh does not read .zshrc here, unlike in shell_path.
    auto output = run_bounded({std::string(SHELL), "-lc", "command -v " + tool}, limit);
    if (!output) {
        return std::nullopt;
    }
    std::string line = first_output_line(*output);
    // For an alias, function or builtin, `command -v` prints a definition or a bare name instead
    // of a path; the leading slash rules these out.
    if (line.empty() || line.front() != '/' || !is_regular_file(line)) {
        return std::nullopt;
    }
    return line;
}

std::string launcher_path_value(const std::optional<std::string>& tool, std::string_view home,
                                const std::optional<std::string>& shell_path) {
    std::vector<std::string> candidates;
    if (tool) {
        if (auto parent = parent_folder(*tool); parent && text::is_valid_utf8(*parent)) {
            candidates.push_back(std::move(*parent));
        }
    }
    if (shell_path) {
        for (std::string& entry : split_at_colons(*shell_path)) {
            candidates.push_back(std::move(entry));
        }
    }
    for (std::string& folder : usual_folders(home)) {
        candidates.push_back(std::move(folder));
    }
    // The first occurrence of a folder sets its place. With the tool in /opt/homebrew/bin and a
    // shell PATH of "/usr/bin:/opt/homebrew/bin", the value starts "/opt/homebrew/bin:/usr/bin"
    // and goes on with the usual folders not yet taken. Entries are compared as text, so
    // "/usr/bin/" and "/usr/bin" both stay.
    std::unordered_set<std::string> taken;
    std::string value;
    for (const std::string& candidate : candidates) {
        if (!is_usable_path_entry(candidate) || !taken.insert(candidate).second) {
            continue;
        }
        // Separators go only between entries: an empty PATH entry would mean the current
        // directory.
        if (!value.empty()) {
            value += ':';
        }
        value += candidate;
    }
    return value;
}

std::optional<std::string> find_npm(std::string_view path_value) {
    for (const std::string& entry : split_at_colons(path_value)) {
        std::string candidate = join_path(entry, "npm");
        // Requiring a leading slash keeps empty or relative entries from finding a file under the
        // working directory.
        if (candidate.front() == '/' && is_regular_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace tramil
