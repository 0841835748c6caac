/*
 * Derives a comparable origin string: special schemes use the URL parser's own serialization,
 * others are assembled from scheme, host and port.
 */
#include "desktop/gtk/page_origin.hpp"

#include "platform/url/url.hpp"

#include <optional>

namespace tramil::desktop::gtk {

std::string page_origin(std::string_view address) {
    std::optional<url::Url> parsed = url::parse(address);
    if (!parsed || !parsed->has_host() || parsed->hostname().empty()) {
        return {};
    }
    if (parsed->is_special()) {
        std::string origin = parsed->origin();
        // An opaque origin serializes as "null"; empty gives callers one value for no origin.
        return origin == "null" ? std::string{} : origin;
    }
    std::string origin = parsed->scheme() + "://" + parsed->hostname();
    if (parsed->port_number()) {
        origin += ":" + std::to_string(*parsed->port_number());
    }
    return origin;
}

} // namespace tramil::desktop::gtk
