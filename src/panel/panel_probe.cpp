/*
 * Sends one GET to the panel's root and turns the outcome into a success or one Spanish sentence.
 * probe_panel judges the status itself; when there is no status, it takes the wording from
 * failure_reason and sends the client's own words to the log. The one thing kept between calls is
 * the last line logged.
 */
#include "panel/panel_probe.hpp"

#include "base/log.hpp"
#include "panel/panel_address.hpp"
#include "platform/http/http.hpp"

#include <mutex>

namespace tramil {
namespace {

// The client's own words, in English, go to the log only; a repeated one is not written again.
void log_client_words(const std::string& href, const std::string& words) {
    // Shared by all threads, hence the mutex. Just the latest line is remembered: A, A, B, A is
    // written as A, B, A. The address is part of the line, so the same words about another address
    // count as new.
    static std::mutex mutex;
    static std::string last;
    std::string line = "panel: " + href + ": la conexión falló (" + words + ")";
    {
        std::lock_guard lock(mutex);
        if (line == last) {
            return;
        }
        last = line;
    }
    // Written after the lock is released, so a slow log does not hold up other threads comparing
    // their lines.
    log::log_line(line);
}

} // namespace

std::string failure_reason(const std::string& shown, ErrorKind kind) {
    using Kind = ErrorKind;
    const std::string cannot = "No se pudo conectar con " + shown;
    switch (kind) {
    case Kind::Refused:
        return "No hay nada escuchando en " + shown + " (conexión rechazada).";
    case Kind::TimedOut:
        return "El servidor de " + shown + " no contesta (se agotó el tiempo de espera).";
    case Kind::CouldNotConnect:
        return cannot + ".";
    case Kind::NameNotFound:
        return cannot + ": no se encuentra ese nombre de equipo.";
    case Kind::EmptyReply:
        return cannot + ": cerró la conexión sin contestar.";
    case Kind::Reset:
        return cannot + ": la conexión se cortó antes de la respuesta.";
    case Kind::Http09:
        return cannot + ": contestó sin cabeceras HTTP (HTTP/0.9), y eso no se admite.";
    case Kind::BadAnswer:
        return cannot + ": lo que contestó no es una respuesta HTTP válida.";
    // These kinds take the general sentence below. probe_panel words HttpStatus itself, because
    // the status number is not known here.
    case Kind::BodyTooLarge:
    case Kind::HttpStatus:
    case Kind::System:
    case Kind::Rejected:
    case Kind::Other:
        break;
    }
    return cannot + ": la conexión falló.";
}

Result<void> probe_panel(const url::Url& address) {
    std::string shown = display_address(address);
    Result<http::Response> result = http::get(address.href(), {PROBE_TIMEOUT, /*read_body=*/false});
    if (const http::Response* response = result ? &*result : nullptr) {
        if (response->status >= 200 && response->status <= 299) {
            return {};
        }
        return Error{ErrorKind::HttpStatus,
                     "El servidor de " + shown + " contestó con un error (HTTP " +
                         std::to_string(response->status) + ").",
                     0, response->status};
    }
    const Error& failure = result.error();
    // These two kinds leave no log line; their sentences already name the cause.
    if (failure.kind != ErrorKind::Refused && failure.kind != ErrorKind::TimedOut) {
        log_client_words(address.href(), failure.message);
    }
    return Error{failure.kind, failure_reason(shown, failure.kind)};
}

} // namespace tramil
