/*
 * Decides where the panel is from an optional raw PANEL_URL: an unset or blank value gives the
 * built-in default, a refused one a rejection with its reason, and an accepted one is cut down to
 * its origin. Other functions here compare origins and turn addresses into the text people see.
 */
#include "panel/panel_address.hpp"

#include "base/environment.hpp"
#include "base/fault.hpp"
#include "platform/text/unicode.hpp"

#include <cstdlib>

namespace tramil {
namespace {

constexpr std::string_view ADDRESS_TEMPLATE_TAIL =
    ". Solo se admite una dirección como http://localhost:3460.";

url::Url default_panel_url() {
    auto parsed = url::parse(DEFAULT_PANEL_URL);
    if (!parsed) {
        raise_fault("default panel url");
    }
    return *parsed;
}

// The first rule the trimmed value breaks, or nothing when it makes a usable address.
std::optional<std::string> refusal(const std::optional<url::Url>& parsed) {
    // Has to come first, since the later rules dereference the parsed address.
    if (!parsed) {
        return "no es una dirección";
    }
    if (parsed->scheme() != "http") {
        return "tiene que empezar por http://";
    }
    std::string host = parsed->hostname();
    if (!parsed->has_host() || (host != "localhost" && host != "127.0.0.1" && host != "[::1]")) {
        return "tiene que ser de este ordenador (localhost)";
    }
    if (!parsed->username().empty() || !parsed->password().empty()) {
        return "no puede llevar usuario ni contraseña";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> read_panel_url_env() {
    const std::optional<std::string>& raw = environment().panel_url;
    // Bytes that are not UTF-8 count as unset, so they lead to the default and not to a rejection.
    if (!raw || !text::is_valid_utf8(*raw)) {
        return std::nullopt;
    }
    return *raw;
}

ResolvedPanel resolve_panel_address(std::optional<std::string_view> panel_url) {
    url::Url fallback = default_panel_url();
    if (!panel_url) {
        return {PanelAddress{fallback}, true};
    }
    std::string_view trimmed = text::trim_white_space(*panel_url);
    if (trimmed.empty()) {
        return {PanelAddress{fallback}, true};
    }
    std::optional<url::Url> parsed = url::parse(trimmed);
    if (auto reason = refusal(parsed)) {
        std::string message = "PANEL_URL («";
        message += trimmed;
        message += "») no es válida: ";
        message += *reason;
        message += ADDRESS_TEMPLATE_TAIL;
        return {PanelAddress{rejection(std::move(message))}, false};
    }
    url::Url normalized = *parsed;
    normalized.set_path_to_root();
    normalized.clear_query();
    normalized.clear_fragment();
    bool is_default = same_origin(normalized, fallback);
    return {PanelAddress{std::move(normalized)}, is_default};
}

ResolvedPanel resolve_panel_address_from_env() {
    std::optional<std::string> raw = read_panel_url_env();
    if (!raw) {
        return resolve_panel_address(std::nullopt);
    }
    return resolve_panel_address(std::string_view(*raw));
}

bool same_origin(const url::Url& first, const url::Url& second) {
    std::optional<url::OriginTuple> origin = url::origin_tuple(first);
    // Without the test of `origin`, two addresses that both lack one would compare equal as empty
    // optionals.
    return origin && origin == url::origin_tuple(second);
}

std::string display_address(const url::Url& address) {
    std::string text = address.href();
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string address_text(const PanelAddress& address) {
    if (const url::Url* u = address.url()) {
        return display_address(*u);
    }
    // A rejected address holds only its message, so the raw value has to come from the
    // environment.
    return read_panel_url_env().value_or(std::string{});
}

url::Url boot_page_url() {
    auto parsed = url::parse(BOOT_PAGE_URL);
    if (!parsed) {
        raise_fault("local url");
    }
    return *parsed;
}

} // namespace tramil
