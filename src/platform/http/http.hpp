// One HTTP GET with a fresh client: an overall time limit, redirects not followed, every status
// an answer, proxy settings from the environment.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <variant>

namespace tramil::http {

enum class FailureKind {
    Refused,         // nothing listening on the port
    TimedOut,        // the overall limit expired
    CouldNotConnect, // no resolved address could be reached (or the proxy's name did not resolve)
    NameNotFound,    // the host name did not resolve
    EmptyReply,      // the server closed the connection without a byte of answer
    Reset,           // the connection was cut (reset) while sending or receiving
    Http09,          // an answer without a status line and headers (HTTP/0.9), which is refused
    BadAnswer,       // an answer that is not well-formed HTTP, or shorter than it announced
    BodyTooLarge,    // the body passed GetOptions::max_body_bytes; the transfer was stopped there
    Other,
};

struct Failure {
    FailureKind kind = FailureKind::Other;
    std::string description; // the client's own description of the error (English, for logs)
    long status = 0;         // BodyTooLarge: the answer's status, 0 when its head was not in
};

struct Response {
    long status = 0;
    std::string body; // empty unless asked for
};

struct GetOptions {
    std::chrono::milliseconds timeout{3000}; // for the whole exchange
    bool read_body = true;                   // false: stop once the response head is in
    // The transfer stops as soon as the body would pass this many bytes (or the announced
    // length does), and the exchange fails with BodyTooLarge.
    std::size_t max_body_bytes = 64 * 1024;
};

using Result = std::variant<Response, Failure>;

Result get(const std::string& url, const GetOptions& options);

} // namespace tramil::http
