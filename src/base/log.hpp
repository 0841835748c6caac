// The application's plain-text log: one time-stamped line per message in
// HOME/Library/Logs/<application id>/tramil.log, and a copy of every message on standard error.
// The file is moved to tramil.log.1 whenever it grows past LOG_ROTATE_BYTES, at start-up and
// while the program runs; a message repeated in a burst is written once, followed by one line
// with the count of its repeats once the burst is over.
#pragma once

#include "base/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tramil::log {

inline constexpr std::uintmax_t LOG_ROTATE_BYTES = 524288;
inline constexpr std::string_view LOG_FILE_NAME = "tramil.log";
// A message that comes again within this time of its last coming is a repeat in a burst: it is
// counted, not written. The count is written once the message has not come for this long, or
// before the next other message.
inline constexpr std::chrono::milliseconds FOLD_WINDOW{1000};
// The count of a burst that goes on is written at least this often.
inline constexpr std::chrono::seconds FOLD_COUNT_EVERY{60};

// Replaces FOLD_WINDOW and FOLD_COUNT_EVERY for the rest of the run; a zero window writes every
// message. For tests whose subject is what other code logs, or the folding itself.
void set_fold_window(std::chrono::milliseconds window,
                     std::chrono::milliseconds count_every = FOLD_COUNT_EVERY);

// The log folder for a given HOME value: HOME/Library/Logs/<application id>.
std::filesystem::path log_folder(std::string_view home);

// Opens the log file once at start-up; never fails from the caller's point of view. Without
// HOME there is no log file and nothing is said; any other failure is reported on standard
// error and leaves standard error as the only destination.
void open();

// Opens the log in an explicit folder (what open() does once HOME is known).
Result<void> open_in(const std::filesystem::path& folder);

// Closes the log file; later lines go to standard error only.
void close();

// Writes one message to standard error and, when open, to the log file. Any thread. Takes owned
// and borrowed texts alike.
void log_line(std::string_view message);

// The log file's descriptor, or -1 without one; it takes no lock, for a signal handler's last
// line.
int descriptor_for_signal_handlers();

// The most bytes of one value from outside (a page's address, a path a page sent) that a message
// carries; a longer one is cut.
inline constexpr std::size_t LOG_VALUE_MAX_BYTES = 2048;

// `value` as a message carries it: whole when it fits LOG_VALUE_MAX_BYTES, else its first bytes
// up to a character boundary followed by "…".
std::string bounded_value(std::string_view value);

// The line that stands for `repeats` repeats of `message` left out of the file:
// "se repitió {} veces más: {}" ("1 vez" for one).
std::string folded_message(std::string_view message, std::size_t repeats);

// The file form of a message: line feeds and carriage returns become spaces.
std::string clean_message(std::string_view message);

} // namespace tramil::log
