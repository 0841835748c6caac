#include "base/log.hpp"

#include "base/environment.hpp"
#include "base/identity.hpp"

#include <atomic>
#include <cerrno>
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

// The sink: one descriptor behind one mutex; -1 when there is no log file.
std::mutex sink_mutex;
int sink_fd = -1;
// A copy of sink_fd that a signal handler may read without the lock.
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

void replace_sink(int fd) {
    int old = -1;
    {
        std::lock_guard lock(sink_mutex);
        old = sink_fd;
        sink_fd = fd;
        unlocked_fd.store(fd);
    }
    if (old >= 0) {
        ::close(old);
    }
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

} // namespace

int descriptor_for_signal_handlers() {
    return unlocked_fd.load();
}

std::filesystem::path log_folder(std::string_view home) {
    return std::filesystem::path(home) / "Library" / "Logs" / std::string(APPLICATION_ID);
}

std::optional<std::string> open_in(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An empty HOME makes the folder relative: create_directories handles that as well.
    fs::create_directories(folder, ec);
    if (ec) {
        return ec.message();
    }
    fs::path file = folder / LOG_FILE_NAME;
    auto size = fs::file_size(file, ec);
    if (!ec && size > LOG_ROTATE_BYTES) {
        fs::path previous = file;
        previous += ".1";
        fs::rename(file, previous, ec);
        if (ec) {
            return ec.message();
        }
    }
    // Without waiting: a FIFO in place of the file must not hold up the start, nor, once a reader
    // stops reading, every thread that logs; it is refused. A device (/dev/null) will do.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0666);
    if (fd < 0) {
        return std::generic_category().message(errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !(S_ISREG(opened.st_mode) || S_ISCHR(opened.st_mode))) {
        ::close(fd);
        return std::string("no es un fichero");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    replace_sink(fd);
    return std::nullopt;
}

void open() {
    const std::optional<std::string>& home = environment().home;
    if (!home) {
        return;
    }
    if (auto error = open_in(log_folder(*home))) {
        std::string text = "[tramil] sin log en fichero: " + *error + "\n";
        write_all(STDERR_FILENO, text);
    }
}

void close() {
    replace_sink(-1);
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

    std::lock_guard lock(sink_mutex);
    if (sink_fd < 0) {
        return;
    }
    std::string line = time_stamp();
    line.push_back(' ');
    line += clean_message(message);
    line.push_back('\n');
    write_all(sink_fd, line);
}

} // namespace tramil::log
