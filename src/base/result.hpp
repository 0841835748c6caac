// The one shape of an outcome that may fail: a value (or nothing, for Result<void>) or an Error
// that says which kind of failure it was and carries its text exactly as it is shown or logged.
#pragma once

#include "base/fault.hpp"

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tramil {

enum class ErrorKind {
    // An HTTP exchange that brought no answer to use.
    Refused,         // nothing listening on the port
    TimedOut,        // the time limit expired
    CouldNotConnect, // no address could be reached (or the proxy's name did not resolve)
    NameNotFound,    // the host name did not resolve
    EmptyReply,      // the server closed the connection without a byte of answer
    Reset,           // the connection was cut while sending or receiving
    Http09,          // an answer without a status line and headers (HTTP/0.9)
    BadAnswer,       // an answer that is not well-formed HTTP, or shorter than it announced
    BodyTooLarge,    // the body passed the limit; the transfer was stopped there
    HttpStatus,      // an answer whose status is not the one asked for
    // A call of the operating system failed (or one of ours that fails the same way).
    System,
    // A request refused: arguments of the wrong shape, a caller or a target not allowed.
    Rejected,
    Other,
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string message;
    int os_error = 0;     // System: the errno value; 0 when only the text is known
    long http_status = 0; // HttpStatus, BodyTooLarge: the answer's status; 0 when none came

    bool operator==(const Error&) const = default;
};

inline Error rejection(std::string message) {
    return {ErrorKind::Rejected, std::move(message)};
}

inline Error system_failure(int os_error, std::string message) {
    return {ErrorKind::System, std::move(message), os_error};
}

template <class T> class Result {
  public:
    // The constraint keeps Result and Error out, so the copy and move constructors stay in reach.
    // NOLINTBEGIN(bugprone-forwarding-reference-overload)
    template <class U = T>
    requires(std::constructible_from<T, U&&> && !std::same_as<std::remove_cvref_t<U>, Result> &&
             !std::same_as<std::remove_cvref_t<U>, Error>) Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    // NOLINTEND(bugprone-forwarding-reference-overload)
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    bool operator==(const Result&) const = default;

    // The value; an internal fault on a failure.
    T& value() & { return *checked_value(); }
    const T& value() const& { return *checked_value(); }
    T&& value() && { return std::move(*checked_value()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return checked_value(); }
    const T* operator->() const { return checked_value(); }

    // The error; an internal fault on a success.
    const Error& error() const& {
        if (ok()) {
            raise_fault("the error of a success");
        }
        return std::get<1>(state_);
    }
    Error&& error() && {
        if (ok()) {
            raise_fault("the error of a success");
        }
        return std::get<1>(std::move(state_));
    }

  private:
    T* checked_value() {
        if (!ok()) {
            raise_fault("the value of a failure: " + std::get<1>(state_).message);
        }
        return &std::get<0>(state_);
    }
    const T* checked_value() const { return const_cast<Result*>(this)->checked_value(); }

    std::variant<T, Error> state_;
};

template <> class Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const Error& error() const& {
        if (ok()) {
            raise_fault("the error of a success");
        }
        return error_;
    }
    Error&& error() && {
        if (ok()) {
            raise_fault("the error of a success");
        }
        return std::move(error_);
    }

  private:
    Error error_;
    bool failed_ = false;
};

} // namespace tramil
