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
    CouldNotConnect, // the host did not resolve, or no resolved address could be reached
    BodyTooLarge,    // the body passed GetOptions::max_body_bytes; the transfer was stopped there
    Other,
};

struct Failure {
    FailureKind kind = FailureKind::Other;
    std::string description; // the client's own description of the error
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
