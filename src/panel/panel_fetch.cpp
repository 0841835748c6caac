#include "panel/panel_fetch.hpp"

#include "base/log.hpp"
#include "platform/http/http.hpp"
#include "platform/text/unicode.hpp"

#include <variant>

namespace tramil {
namespace {

Error status_failure(long status) {
    return {ErrorKind::HttpStatus, "HTTP " + std::to_string(status), 0, status};
}

} // namespace

std::string byte_size_text(std::size_t bytes) {
    constexpr std::size_t KIB = 1024;
    if (bytes >= KIB * KIB && bytes % (KIB * KIB) == 0) {
        return std::to_string(bytes / (KIB * KIB)) + " MiB";
    }
    if (bytes >= KIB && bytes % KIB == 0) {
        return std::to_string(bytes / KIB) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

Result<std::string> fetch_panel_text(const url::Url& address, std::string_view relative,
                                     std::chrono::milliseconds limit, std::size_t body_limit) {
    std::optional<url::Url> target = url::parse(relative, &address);
    if (!target) {
        return Error{ErrorKind::Other, "«" + std::string(relative) +
                                           "» no es una dirección válida bajo " + address.href()};
    }
    // The poller asks the same server every cycle: its thread keeps one client, so the connection
    // and the handle are made once, not once a request.
    thread_local http::Client client;
    Result<http::Response> result =
        client.get(target->href(), {limit, /*read_body=*/true, body_limit});
    if (!result) {
        Error failure = std::move(result).error();
        if (failure.kind == ErrorKind::BodyTooLarge) {
            log::log_line("respuesta del panel demasiado grande: " + target->href() +
                          " pasa del límite de " + byte_size_text(body_limit) + "; se corta");
            if (failure.http_status >= 200 && failure.http_status <= 299) {
                return failure;
            }
            if (failure.http_status > 0) {
                return status_failure(failure.http_status);
            }
            // No answer came: a failed exchange like any other, not a document too large.
            failure.kind = ErrorKind::Other;
        }
        return failure;
    }
    http::Response& response = *result;
    if (response.status < 200 || response.status > 299) {
        return status_failure(response.status);
    }
    if (!text::is_valid_utf8(response.body)) {
        return Error{ErrorKind::BadAnswer, "la respuesta no es texto UTF-8 válido"};
    }
    return std::move(response.body);
}

} // namespace tramil
