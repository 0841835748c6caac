#include "platform/http/http.hpp"

#include <cerrno>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace tramil::http {
namespace {

void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    bool stopped_at_body = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

// Refusing the first body bytes ends the transfer; the status of the head is already known.
size_t on_body_ignored(char*, size_t, size_t, void* user) {
    static_cast<Transfer*>(user)->stopped_at_body = true;
    return 0;
}

} // namespace

Result get(const std::string& url, const GetOptions& options) {
    init_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return Failure{FailureKind::Other, "cannot create an HTTP client"};
    }
    Transfer transfer;
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, options.read_body ? on_body : on_body_ignored);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    bool stopped_after_head = code == CURLE_WRITE_ERROR && transfer.stopped_at_body;
    if ((code == CURLE_OK || stopped_after_head) && status > 0) {
        return Response{status, std::move(transfer.body)};
    }

    std::string description = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    long os_error = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_error);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Failure{FailureKind::TimedOut, description};
    case CURLE_COULDNT_CONNECT:
        return Failure{os_error == ECONNREFUSED ? FailureKind::Refused
                                                : FailureKind::CouldNotConnect,
                       description};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failure{FailureKind::CouldNotConnect, description};
    default:
        return Failure{FailureKind::Other, description};
    }
}

} // namespace tramil::http
