/*
 * Answers WebKit's requests for the custom scheme from a lookup function. Registration extends the
 * policy once and stores it with the lookup in a heap object, which the request callback reaches
 * through its data pointer. A request ends either with the file's bytes, its type and the policy
 * header, or with a not-found error.
 */
#include "desktop/gtk/asset_scheme.hpp"

#include "desktop/gtk/bridge_scripts.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/user_data.hpp"

#include <libsoup/soup.h>
#include <optional>
#include <string>

namespace tramil::desktop::gtk {
namespace {

// The source with the policy as served: the configured one plus the bridge's page script.
struct Served {
    std::function<std::optional<EmbeddedFile>(std::string_view path)> asset;
    std::string policy;
};

void finish_not_found(WebKitURISchemeRequest* request) {
    GErrorHolder error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found",
                                   webkit_uri_scheme_request_get_uri(request)));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, const Served& served) {
    GUriHolder uri(
        g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    // Host names are compared without regard to case. An address that does not parse leaves this
    // false, so the lookup is skipped and the request ends as not found.
    bool right_host = uri && g_uri_get_host(uri.get()) != nullptr &&
                      g_ascii_strcasecmp(g_uri_get_host(uri.get()), ASSET_HOST) == 0;
    std::string path = uri ? g_uri_get_path(uri.get()) : "";
    std::optional<EmbeddedFile> file;
    if (right_host && served.asset) {
        file = served.asset(path.empty() ? "/" : path);
    }
    if (!file) {
        finish_not_found(request);
        return;
    }
    using Bytes = UserData<std::string>;
    // The bytes are moved to a heap string that the GBytes points into, so they are not copied.
    // That string must outlive this function, since WebKit may read the stream later;
    // Bytes::destroy is therefore run by the GBytes when its last reference goes.
    gpointer bytes = Bytes::make(std::move(file->bytes));
    GBytesHolder body(g_bytes_new_with_free_func(Bytes::of(bytes).data(), Bytes::of(bytes).size(),
                                                 Bytes::destroy, bytes));
    // The stream holds its own reference to the body, and the response one to the stream, so the
    // local holders can drop theirs on return.
    auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
    auto owned_response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
    WebKitURISchemeResponse* response = owned_response.get();
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, file->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", served.policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    guard_callback([request, data] { serve(request, UserData<Served>::of(data)); });
}

} // namespace

void register_asset_scheme(WebKitWebContext* context, AssetSource source) {
    // The hash lets an inline script with exactly this text run under the policy. It is computed
    // from what page_bridge_script returns, so it follows a change to the script without being
    // edited by hand.
    gpointer served = UserData<Served>::make(
        Served{std::move(source.asset),
               policy_with_script_sources(source.content_security_policy,
                                          {script_hash_source(page_bridge_script())})});
    // The context keeps served for as long as the scheme is registered and releases it through the
    // destroy function, so it must not be freed here.
    webkit_web_context_register_uri_scheme(context, ASSET_SCHEME, on_request, served,
                                           UserData<Served>::destroy);
}

} // namespace tramil::desktop::gtk
