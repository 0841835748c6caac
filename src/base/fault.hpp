// Internal faults: a broken built-in constant, a thread that cannot start, a failed set-up.
// A fault is raised as an exception that remembers where it was raised. On a background thread
// the guard below logs it and ends only that thread; on the main thread the process ends after
// the standard report on standard error.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tramil {

class InternalFault : public std::runtime_error {
  public:
    InternalFault(const std::string& message, std::source_location where)
        : std::runtime_error(message), where_(where) {}
    const std::source_location& where() const noexcept { return where_; }

  private:
    std::source_location where_;
};

[[noreturn]] void raise_fault(const std::string& message,
                              std::source_location where = std::source_location::current());

// "file:line:col", then a line break and the message when there is one.
std::string describe_fault(const std::source_location& where, std::string_view message);

// The description of an exception: an InternalFault names where it was raised; anything else
// names `fallback`, the place that caught it.
std::string describe_exception(std::exception_ptr error, const std::source_location& fallback);

// Installs the process-wide hook: whatever ends the process through std::terminate is first
// logged as "fallo interno: {}", then the previous handler prints the standard report.
void install_fault_hook();

// Logs "fallo interno: {}" for `error` and prints the report of a fault that ends one thread.
void report_thread_fault(std::exception_ptr error, const std::source_location& fallback);

// Logs "fallo interno: {}" for `error`, caught where the program goes on without what failed
// (`where`, when the error does not say where it was raised).
void log_caught_fault(std::exception_ptr error,
                      std::source_location where = std::source_location::current());

// Runs a background thread's body; a fault escaping it is reported and ends only that thread.
template <class Body>
void guarded(Body&& body, std::source_location where = std::source_location::current()) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        report_thread_fault(std::current_exception(), where);
    }
}

// Raises a fault on the main thread that ends the process: the hook logs it, then the standard
// report follows. std::terminate is called from a catch block so that the hook still sees the
// fault (an exception that nothing catches reaches it without one).
[[noreturn]] void fatal_fault(const std::string& message,
                              std::source_location where = std::source_location::current());

} // namespace tramil
