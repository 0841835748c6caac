#include "panel/panel_fetch.hpp"

#include "platform/http/http.hpp"
#include "platform/text/unicode.hpp"

#include <variant>

namespace tramil {
namespace {

PanelText failed(std::string error) {
    return PanelText{std::nullopt, std::move(error)};
}

} // namespace

PanelText fetch_panel_text(const url::Url& address, std::string_view relative,
                           std::chrono::milliseconds limit) {
    std::optional<url::Url> target = url::parse(relative, &address);
    if (!target) {
        return failed("«" + std::string(relative) + "» no es una dirección válida bajo " +
                      address.href());
    }
    http::Result result = http::get(target->href(), {limit, /*read_body=*/true});
    if (auto* failure = std::get_if<http::Failure>(&result)) {
        return failed(std::move(failure->description));
    }
    auto& response = std::get<http::Response>(result);
    if (response.status < 200 || response.status > 299) {
        return failed("HTTP " + std::to_string(response.status));
    }
    if (!text::is_valid_utf8(response.body)) {
        return failed("la respuesta no es texto UTF-8 válido");
    }
    return PanelText{std::move(response.body), {}};
}

} // namespace tramil
