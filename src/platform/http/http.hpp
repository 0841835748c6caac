// HTTP GETs: an overall time limit, redirects not followed, every status an answer, no proxy for
// a loopback host (others take the desktop's proxy settings). `get` uses a fresh client each
// time; a `Client` keeps its connection from one request to the next.
#pragma once

#include "base/result.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace tramil::http {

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

// A failed exchange is an Error of one of the HTTP kinds (Refused to BodyTooLarge) or Other, whose
// message is the client's own description (for logs, in the library's words); BodyTooLarge
// carries the answer's status when its head was in.

// The HTTP library's session of one Client, with what goes with it (http.cpp).
struct Session;

// A client for requests made one after another from one thread: an open connection to the same
// server is used again (one that the server closed meanwhile is noticed and made anew). Not for
// two threads at once, and used on the thread that made its first request.
class Client {
  public:
    Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();

    Result<Response> get(const std::string& url, const GetOptions& options);

  private:
    std::unique_ptr<Session> session_; // made on first use
};

// One GET with a fresh client, closed when it returns.
Result<Response> get(const std::string& url, const GetOptions& options);

} // namespace tramil::http
