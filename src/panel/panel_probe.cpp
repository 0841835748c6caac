#include "panel/panel_probe.hpp"

#include "panel/panel_address.hpp"
#include "platform/http/http.hpp"

namespace tramil {

std::optional<std::string> probe_panel(const url::Url& address) {
    std::string shown = display_address(address);
    http::Result result = http::get(address.href(), {PROBE_TIMEOUT, /*read_body=*/false});
    if (const auto* response = std::get_if<http::Response>(&result)) {
        if (response->status >= 200 && response->status <= 299) {
            return std::nullopt;
        }
        return "El servidor de " + shown + " contestó con un error (HTTP " +
               std::to_string(response->status) + ").";
    }
    const auto& failure = std::get<http::Failure>(result);
    switch (failure.kind) {
    case http::FailureKind::Refused:
        return "No hay nada escuchando en " + shown + " (conexión rechazada).";
    case http::FailureKind::TimedOut:
        return "El servidor de " + shown + " no contesta (se agotó el tiempo de espera).";
    case http::FailureKind::CouldNotConnect:
        return "No se pudo conectar con " + shown + ".";
    case http::FailureKind::BodyTooLarge:
    case http::FailureKind::Other:
        break;
    }
    return "No se pudo conectar con " + shown + ": " + failure.description + ".";
}

} // namespace tramil
