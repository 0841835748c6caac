// The origin of an address as the web engine writes it, in the form the application hands the
// module its allowed origins: the application computes those with its WHATWG parser (scheme,
// serialized host, port or the scheme's default, -1 for none), and the engine's addresses are
// already canonical, so taking them apart is all that is left to do here. IPv6 hosts keep their
// brackets, as the WHATWG serialization writes them. Header-only and on GLib alone, so that the
// unit tests run the same table of cases through this and through the application's parser.
#pragma once

#include "desktop/gtk/glib_holders.hpp"

#include <glib.h>
#include <string>
#include <string_view>
#include <vector>

namespace tramil::web_extension {

struct Origin {
    std::string scheme;
    std::string host;
    int port = -1;
    bool operator==(const Origin&) const = default;
};

// The WHATWG special schemes' default ports; the others have none.
inline int default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return -1;
}

// False for addresses without a host (about:, data:, blob:, javascript:, file:///…).
inline bool origin_of(const char* address, Origin& origin) {
    desktop::gtk::GUriHolder uri(
        address != nullptr ? g_uri_parse(address, G_URI_FLAGS_ENCODED, nullptr) : nullptr);
    if (!uri) {
        return false;
    }
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    bool found = scheme != nullptr && host != nullptr && *host != '\0';
    if (found) {
        origin.scheme = desktop::gtk::GText(g_ascii_strdown(scheme, -1)).get();
        origin.host = desktop::gtk::GText(g_ascii_strdown(host, -1)).get();
        if (origin.host.find(':') != std::string::npos) {
            origin.host = "[" + origin.host + "]";
        }
        int port = g_uri_get_port(uri.get());
        origin.port = port >= 0 ? port : default_port(origin.scheme);
    }
    return found;
}

inline bool origin_in(const char* address, const std::vector<Origin>& allowed) {
    Origin origin;
    if (!origin_of(address, origin)) {
        return false;
    }
    for (const Origin& each : allowed) {
        if (each == origin) {
            return true;
        }
    }
    return false;
}

// The allowed origins as the application sends them: an array of (scheme, host, port).
inline std::vector<Origin> origins_from(GVariant* data) {
    std::vector<Origin> origins;
    if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("a(ssi)"))) {
        return origins;
    }
    GVariantIter iter;
    g_variant_iter_init(&iter, data);
    const gchar* scheme = nullptr;
    const gchar* host = nullptr;
    gint32 port = -1;
    while (g_variant_iter_next(&iter, "(&s&si)", &scheme, &host, &port)) {
        origins.push_back(Origin{scheme, host, port});
    }
    return origins;
}

} // namespace tramil::web_extension
