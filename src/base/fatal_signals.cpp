/*
 * Writes a last line to the log and to stderr when a fatal signal arrives, then lets the signal
 * take its default effect. Installation prepares the UTC offset and an alternate stack in advance.
 * The handler formats into a local buffer and calls write directly, because the interrupted code
 * may hold the heap's or stdio's locks.
 */
#include "base/fatal_signals.hpp"

#include "base/log.hpp"

#include <array>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tramil {
namespace {

struct FatalSignal {
    int number;
    const char* name;
};

constexpr std::array<FatalSignal, 5> FATAL_SIGNALS = {
    FatalSignal{SIGSEGV, "SIGSEGV"}, FatalSignal{SIGABRT, "SIGABRT"}, FatalSignal{SIGBUS, "SIGBUS"},
    FatalSignal{SIGFPE, "SIGFPE"}, FatalSignal{SIGILL, "SIGILL"}};

constexpr const char* MESSAGE = "se cierra de golpe: señal ";

// Taken at installation because localtime_r may not be called from a signal handler. It stays 0,
// meaning UTC, if the conversion fails.
long utc_offset_seconds = 0;

// Where a handler for a stack overflow on the main thread can still run.
alignas(16) char alternate_stack[64 * 1024];

// Appends to a caller's buffer and drops whatever does not fit. No terminating null is written, so
// the data must travel with length().
class Writer {
  public:
    Writer(char* out, std::size_t size) : out_(out), size_(size) {}
    void text(const char* s) {
        for (; *s != '\0'; ++s) {
            put(*s);
        }
    }
    // Digits are produced lowest first and emitted in reverse. For 7 with width 2, one digit is
    // collected, one zero is padded, and "07" results. The value must not be negative.
    void digits(long value, int width) {
        char buffer[20];
        int n = 0;
        do {
            buffer[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && n < 20);
        for (int i = n; i < width; ++i) {
            put('0');
        }
        while (n > 0) {
            put(buffer[--n]);
        }
    }
    void put(char c) {
        if (length_ < size_) {
            out_[length_++] = c;
        }
    }
    std::size_t length() const { return length_; }

  private:
    char* out_;
    std::size_t size_;
    std::size_t length_ = 0;
};

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take only part of the data, so the loop continues from where it stopped.
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            return; // an interrupted write is not retried in a dying process
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void on_fatal_signal(int number) {
    const char* name = fatal_signal_name(number);
    if (name == nullptr) {
        name = "?";
    }
    char line[FATAL_LINE_MAX];
    int fd = log::descriptor_for_signal_handlers();
    // Without a log descriptor, only the stderr line is written.
    if (fd >= 0) {
        std::size_t n =
            format_fatal_line(line, sizeof line, std::time(nullptr), utc_offset_seconds, name);
        write_all(fd, line, n);
    }
    Writer err(line, sizeof line);
    err.text("[tramil] ");
    err.text(MESSAGE);
    err.text(name);
    err.put('\n');
    write_all(STDERR_FILENO, line, err.length());
    // The handler was reset on entry: the signal now does what it would have done.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

} // namespace

const char* fatal_signal_name(int number) {
    for (const FatalSignal& fatal : FATAL_SIGNALS) {
        if (fatal.number == number) {
            return fatal.name;
        }
    }
    return nullptr;
}

std::size_t format_fatal_line(char* out, std::size_t size, std::time_t now, long utc_offset,
                              const char* signal_name) {
    long long local = static_cast<long long>(now) + utc_offset;
    // Rounds down before 1970 too: -1 gives day -1 and second 86399, which is 23:59:59 on 31
    // December 1969.
    long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long seconds = static_cast<long>(local - days * 86400);
    // The civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
    long long z = days + 719468;
    // Years are counted from 1 March, so a leap day falls at the end of one; an era is 400 years,
    // or 146097 days. Day 0 gives era 4, year of era 369 and day of year 306.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months run from March as 0 to February as 11. For day 0 this is 10, hence January, and the
    // year gains one: 369 + 1600 + 1 = 1970.
    long long mp = (5 * doy + 2) / 153;
    long day = static_cast<long>(doy - (153 * mp + 2) / 5 + 1);
    long month = static_cast<long>(mp < 10 ? mp + 3 : mp - 9);
    long year = static_cast<long>(yoe + era * 400 + (month <= 2 ? 1 : 0));

    Writer line(out, size);
    line.digits(year, 4);
    line.put('-');
    line.digits(month, 2);
    line.put('-');
    line.digits(day, 2);
    line.put(' ');
    line.digits(seconds / 3600, 2);
    line.put(':');
    line.digits(seconds / 60 % 60, 2);
    line.put(':');
    line.digits(seconds % 60, 2);
    line.put(' ');
    line.text(MESSAGE);
    line.text(signal_name);
    line.put('\n');
    return line.length();
}

void install_fatal_signal_lines() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        utc_offset_seconds = local.tm_gmtoff;
    }
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    // An alternate stack belongs to the thread that sets it, so this must run on the main thread
    // to cover its overflow.
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND keeps a repeat of the same signal inside the handler from re-entering it,
    // SA_NODEFER lets the final raise act at once instead of staying pending, and SA_ONSTACK
    // selects the alternate stack.
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (const FatalSignal& fatal : FATAL_SIGNALS) {
        sigaction(fatal.number, &action, nullptr);
    }
}

} // namespace tramil
