// The last line of a process that a fatal signal ends (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL): written to the log and to standard error from the signal handler, with
// async-signal-safe calls only, before the signal takes its default course.
#pragma once

#include <cstddef>
#include <ctime>

namespace tramil {

inline constexpr std::size_t FATAL_LINE_MAX = 96;

// The name of a fatal signal ("SIGSEGV"), or nothing for another number.
const char* fatal_signal_name(int number);

// The log file's line for `signal_name` at `now`, a local time `utc_offset` seconds ahead of
// UTC: "2025-03-14 09:05:07 se cierra de golpe: señal SIGSEGV" and a line feed, cut to `size`;
// its length. Async-signal-safe.
std::size_t format_fatal_line(char* out, std::size_t size, std::time_t now, long utc_offset,
                              const char* signal_name);

// Installs the handlers; the local time's offset from UTC is taken now, once. Before the web
// engine starts: its own handlers then hand on to these the faults that are not its own.
void install_fatal_signal_lines();

} // namespace tramil
