#include "base/log.hpp"

#include "base/environment.hpp"
#include "base/identity.hpp"
#include "base/thread.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tramil::log {
namespace {

namespace fs = std::filesystem;

// The sink: one descriptor behind one mutex (-1 when there is no log file), with what folding a
// burst of repeats needs. Never destroyed, so that the thread that writes a burst's count may
// still find it while the process ends.
struct Sink {
    std::mutex mutex;
    int fd = -1;
    fs::path file; // where the descriptor was opened, for rotating it
    // The last message written to the file, when it came or was last repeated, and how many of
    // its repeats since were left out.
    std::string last;
    std::chrono::steady_clock::time_point last_at;
    std::size_t folded = 0;
    std::chrono::steady_clock::time_point folding_since; // the first repeat left out
    std::chrono::milliseconds window = FOLD_WINDOW;
    std::chrono::milliseconds count_every = FOLD_COUNT_EVERY;
    bool counter_running = false; // a thread waits to write the count of `folded`
    std::condition_variable burst_over;
};

Sink& sink() {
    static Sink* const instance = new Sink;
    return *instance;
}

// A copy of the sink's descriptor that a signal handler may read without the lock.
std::atomic<int> unlocked_fd{-1};

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

// Opens `file` for appending without waiting: a FIFO in its place must not hold up the start,
// nor, once a reader stops reading, every thread that logs; it is refused. A device (/dev/null)
// will do. The descriptor.
Result<int> open_file(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0666);
    if (fd < 0) {
        return system_failure(errno, std::generic_category().message(errno));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !(S_ISREG(opened.st_mode) || S_ISCHR(opened.st_mode))) {
        ::close(fd);
        return Error{ErrorKind::Other, "no es un fichero"};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

fs::path previous_generation(const fs::path& file) {
    fs::path previous = file;
    previous += ".1";
    return previous;
}

std::string time_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char buffer[32];
    if (localtime_r(&now, &local) == nullptr) {
        return {};
    }
    size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

// Sink mutex held. A file that has grown past the limit is moved to its previous generation and
// a new one started, as at start-up; when that fails, the old one goes on.
void rotate_if_large(Sink& s) {
    struct stat now {};
    if (s.file.empty() || ::fstat(s.fd, &now) != 0 || !S_ISREG(now.st_mode) ||
        static_cast<std::uintmax_t>(now.st_size) <= LOG_ROTATE_BYTES) {
        return;
    }
    std::error_code ec;
    fs::rename(s.file, previous_generation(s.file), ec);
    if (ec) {
        return;
    }
    if (Result<int> fd = open_file(s.file)) {
        int old = s.fd;
        s.fd = *fd;
        unlocked_fd.store(*fd);
        ::close(old);
    }
}

// Sink mutex held. Writes one cleaned message with its time stamp.
void write_line(Sink& s, std::string_view cleaned) {
    rotate_if_large(s);
    std::string line = time_stamp();
    line.push_back(' ');
    line += cleaned;
    line.push_back('\n');
    write_all(s.fd, line);
}

// Sink mutex held. The line that stands for the repeats left out, once.
void write_folded(Sink& s) {
    if (s.folded == 0 || s.fd < 0) {
        s.folded = 0;
        return;
    }
    write_line(s, folded_message(s.last, s.folded));
    s.folded = 0;
}

// The counting thread: writes the count once the burst has been quiet for the fold window, or
// has gone on for FOLD_COUNT_EVERY (a message that never stops coming is counted now and then).
void count_burst() {
    Sink& s = sink();
    std::unique_lock lock(s.mutex);
    while (s.folded > 0) {
        auto due = std::min(s.last_at + s.window, s.folding_since + s.count_every);
        if (std::chrono::steady_clock::now() >= due) {
            write_folded(s);
            break;
        }
        s.burst_over.wait_until(lock, due);
    }
    s.counter_running = false;
}

void replace_sink(int fd, fs::path file) {
    Sink& s = sink();
    int old = -1;
    {
        std::lock_guard lock(s.mutex);
        write_folded(s);
        old = s.fd;
        s.fd = fd;
        unlocked_fd.store(fd);
        s.file = std::move(file);
        s.last.clear();
    }
    s.burst_over.notify_all(); // a counting thread has nothing left to count
    if (old >= 0) {
        ::close(old);
    }
}

} // namespace

void set_fold_window(std::chrono::milliseconds window, std::chrono::milliseconds count_every) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.window = window;
    s.count_every = count_every;
}

std::string folded_message(std::string_view message, std::size_t repeats) {
    return "se repitió " + std::to_string(repeats) + (repeats == 1 ? " vez" : " veces") +
           " más: " + std::string(message);
}

int descriptor_for_signal_handlers() {
    return unlocked_fd.load();
}

std::filesystem::path log_folder(std::string_view home) {
    return std::filesystem::path(home) / "Library" / "Logs" / std::string(APPLICATION_ID);
}

Result<void> open_in(const std::filesystem::path& folder) {
    std::error_code ec;
    // An empty HOME makes the folder relative: create_directories handles that as well.
    fs::create_directories(folder, ec);
    if (ec) {
        return system_failure(ec.value(), ec.message());
    }
    fs::path file = folder / LOG_FILE_NAME;
    auto size = fs::file_size(file, ec);
    if (!ec && size > LOG_ROTATE_BYTES) {
        fs::rename(file, previous_generation(file), ec);
        if (ec) {
            return system_failure(ec.value(), ec.message());
        }
    }
    Result<int> fd = open_file(file);
    if (!fd) {
        return std::move(fd).error();
    }
    replace_sink(*fd, file);
    return {};
}

void open() {
    const std::optional<std::string>& home = environment().home;
    if (!is_usable_home(home)) {
        return; // start-up says so, once the line has somewhere to go
    }
    if (Result<void> opened = open_in(log_folder(*home)); !opened) {
        std::string text = "[tramil] sin log en fichero: " + opened.error().message + "\n";
        write_all(STDERR_FILENO, text);
    }
}

void close() {
    replace_sink(-1, {});
}

std::string bounded_value(std::string_view value) {
    if (value.size() <= LOG_VALUE_MAX_BYTES) {
        return std::string(value);
    }
    std::size_t cut = LOG_VALUE_MAX_BYTES;
    // Back to the first byte of a UTF-8 sequence, so that no character is split.
    for (int back = 0;
         back < 3 && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80; ++back) {
        --cut;
    }
    return std::string(value.substr(0, cut)) + "…";
}

std::string clean_message(std::string_view message) {
    std::string cleaned(message);
    for (char& c : cleaned) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return cleaned;
}

void log_line(std::string_view message) {
    std::string err_line;
    err_line.reserve(message.size() + 10);
    err_line.append("[tramil] ").append(message).push_back('\n');
    write_all(STDERR_FILENO, err_line);

    std::string cleaned = clean_message(message);
    Sink& s = sink();
    bool start_counter = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.fd < 0) {
            return;
        }
        auto now = std::chrono::steady_clock::now();
        if (cleaned == s.last && now - s.last_at < s.window) {
            if (s.folded++ == 0) {
                s.folding_since = now;
            }
            s.last_at = now;
            start_counter = !s.counter_running;
            s.counter_running = true;
        } else {
            write_folded(s);
            write_line(s, cleaned);
            s.last = std::move(cleaned);
            s.last_at = now;
        }
    }
    // Outside the lock: a thread that cannot start is logged.
    if (start_counter && !start_thread("tramil-log", count_burst)) {
        std::lock_guard lock(s.mutex);
        write_folded(s);
        s.counter_running = false;
    }
}

} // namespace tramil::log
