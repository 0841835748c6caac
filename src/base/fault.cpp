/*
 * Turns exceptions into text that names a place in the source and logs it. The terminate hook and
 * the reports for caught exceptions share describe_exception, which rethrows its argument to learn
 * the type. fatal_fault reaches the hook through std::terminate, so its message is logged only
 * once the hook is installed.
 */
#include "base/fault.hpp"

#include "base/log.hpp"

#include <cstdio>
#include <cstdlib>

namespace tramil {
namespace {

std::terminate_handler previous_handler = nullptr;

void on_terminate() {
    // Null when std::terminate was called with no exception being handled; the location logged is
    // then this handler's own.
    if (std::exception_ptr error = std::current_exception()) {
        log::log_line("fallo interno: " +
                      describe_exception(error, std::source_location::current()));
    } else {
        log::log_line("fallo interno: " +
                      describe_fault(std::source_location::current(), "terminate"));
    }
    if (previous_handler != nullptr) {
        previous_handler();
    }
    // A terminate handler must not return, and the previous one may be null or come back.
    std::abort();
}

} // namespace

void raise_fault(const std::string& message, std::source_location where) {
    throw InternalFault(message, where);
}

void fatal_fault(const std::string& message, std::source_location where) {
    try {
        raise_fault(message, where);
    } catch (...) {
        std::terminate();
    }
}

std::string describe_fault(const std::source_location& where, std::string_view message) {
    std::string text = where.file_name();
    text += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column());
    if (!message.empty()) {
        text += '\n';
        text += message;
    }
    return text;
}

std::string describe_exception(std::exception_ptr error, const std::source_location& fallback) {
    try {
        // InternalFault derives from std::exception, so its handler has to come first, or the
        // place of the raise would give way to fallback.
        std::rethrow_exception(std::move(error));
    } catch (const InternalFault& fault) {
        return describe_fault(fault.where(), fault.what());
    } catch (const std::exception& other) {
        return describe_fault(fallback, other.what());
    } catch (...) {
        return describe_fault(fallback, "");
    }
}

void install_fault_hook() {
    std::terminate_handler previous = std::set_terminate(on_terminate);
    // On a second call the displaced handler is on_terminate itself; storing it would make the
    // hook call itself without end.
    if (previous != on_terminate) {
        previous_handler = previous;
    }
}

void log_caught_fault(std::exception_ptr error, std::source_location where) {
    log::log_line("fallo interno: " + describe_exception(std::move(error), where));
}

void report_thread_fault(std::exception_ptr error, const std::source_location& fallback) {
    std::string description = describe_exception(std::move(error), fallback);
    log::log_line("fallo interno: " + description);
    std::string report = "internal fault on a background thread, which ends: " + description + "\n";
    std::fputs(report.c_str(), stderr);
}

} // namespace tramil
