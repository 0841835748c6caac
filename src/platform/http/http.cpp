#include "platform/http/http.hpp"

#include <cerrno>
#include <curl/curl.h>
#include <mutex>

namespace tramil::http {
namespace {

void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    std::size_t max_body_bytes = 0;
    bool stopped_at_body = false;
    bool too_large = false;
};

// Refusing a chunk (returning less than its size) ends the transfer at once.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    if (length > transfer->max_body_bytes - transfer->body.size()) {
        transfer->too_large = true;
        return 0;
    }
    transfer->body.append(data, length);
    return length;
}

// Refusing the first body bytes ends the transfer; the status of the head is already known.
size_t on_body_ignored(char*, size_t, size_t, void* user) {
    static_cast<Transfer*>(user)->stopped_at_body = true;
    return 0;
}

} // namespace

Client::~Client() {
    if (handle_ != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(handle_));
    }
}

Result<Response> Client::get(const std::string& url, const GetOptions& options) {
    init_once();
    if (handle_ == nullptr) {
        handle_ = curl_easy_init();
        if (handle_ == nullptr) {
            return Error{ErrorKind::Other, "cannot create an HTTP client"};
        }
    } else {
        // Back to the defaults; the open connections and the lookups stay.
        curl_easy_reset(static_cast<CURL*>(handle_));
    }
    CURL* c = static_cast<CURL*>(handle_);
    Transfer transfer;
    transfer.max_body_bytes = options.max_body_bytes;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, options.read_body ? on_body : on_body_ignored);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    if (options.read_body) {
        // Refuses a body whose announced length is already too large, before any of it arrives.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.max_body_bytes));
    }

    CURLcode code = curl_easy_perform(c);
    // The handle outlives this call: it must not keep pointers into this frame.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    bool stopped_after_head = code == CURLE_WRITE_ERROR && transfer.stopped_at_body;
    if ((code == CURLE_OK || stopped_after_head) && status > 0) {
        return Response{status, std::move(transfer.body)};
    }

    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return Error{ErrorKind::BodyTooLarge,
                     "the body is larger than " + std::to_string(options.max_body_bytes) + " bytes",
                     0, status};
    }
    std::string description = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    long os_error = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_error);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Error{ErrorKind::TimedOut, description};
    case CURLE_COULDNT_CONNECT:
        return Error{os_error == ECONNREFUSED ? ErrorKind::Refused : ErrorKind::CouldNotConnect,
                     description};
    case CURLE_COULDNT_RESOLVE_HOST:
        return Error{ErrorKind::NameNotFound, description};
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Error{ErrorKind::CouldNotConnect, description};
    case CURLE_GOT_NOTHING:
        return Error{ErrorKind::EmptyReply, description};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return Error{os_error == ECONNRESET || os_error == EPIPE ? ErrorKind::Reset
                                                                 : ErrorKind::Other,
                     description};
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Only http and https are allowed, so this is about the answer: an HTTP/0.9 one (which
        // the client only tells by its words) or a status line it cannot read.
        return Error{description.find("HTTP/0.9") != std::string::npos ? ErrorKind::Http09
                                                                       : ErrorKind::BadAnswer,
                     description};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Error{ErrorKind::BadAnswer, description};
    default:
        return Error{ErrorKind::Other, description};
    }
}

Result<Response> get(const std::string& url, const GetOptions& options) {
    Client fresh;
    return fresh.get(url, options);
}

} // namespace tramil::http
