// HTTP GETs: an overall time limit, redirects not followed, every status an answer, proxy
// settings from the environment. `get` uses a fresh client each time; a `Client` keeps its
// connection and its name lookups from one request to the next.
#pragma once

#include "base/result.hpp"

#include <chrono>
#include <cstddef>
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
// message is the client's own description (English, for logs); BodyTooLarge carries the answer's
// status when its head was in.

// A client for requests made one after another from one thread: an open connection to the same
// server is used again (one that the server closed meanwhile is noticed and made anew), and so
// are its name lookups. Not for two threads at once.
class Client {
  public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();

    Result<Response> get(const std::string& url, const GetOptions& options);

  private:
    void* handle_ = nullptr; // the CURL easy handle, made on first use
};

// One GET with a fresh client, closed when it returns.
Result<Response> get(const std::string& url, const GetOptions& options);

} // namespace tramil::http
