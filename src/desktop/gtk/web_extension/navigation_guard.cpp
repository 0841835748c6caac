// The web engine's half of the window's navigation policy, loaded into every web process. It
// decides inside the process that runs the page, where frames are known, before any request of
// a top-level navigation leaves it; the application process only logs and hands addresses over.
//
// WebKitGTK's application-side navigation action does not say which frame it is for, and its
// response decision comes after the request has reached the site. Here two hooks see what the
// main frame does, and only the main frame:
//
// - `send-request`, for every request before it is sent, redirect hops included. WebKit marks
//   the request of a top-level navigation "Sec-Fetch-Mode: navigate", "Sec-Fetch-Dest: document"
//   (a frame's says "iframe"), set in this process from the frame being loaded and kept on
//   redirected requests, and pages cannot set Sec- headers (forbidden names for fetch and
//   XMLHttpRequest). WebKit sends those headers only to secure and loopback origins; to other
//   origins, and for local documents (data:, blob:), the main frame's request is the one whose
//   address the page has just taken: the page's address follows the main frame's provisional
//   load (set when it starts, before its first request, and on each redirect, after the
//   redirected request), never a frame's. Such a request outside the allowed origins is turned
//   into one for a port the engine itself refuses to connect to, so that the load fails at once
//   inside this process and the current document stays; cancelling it outright (returning TRUE)
//   would instead commit an empty about:blank document in its place. No byte of it, a form's
//   body included, is sent.
// - click and submit listeners of a script world of our own in the main frame, registered
//   before any page script runs: links and forms of the page to javascript:, file:, about:,
//   data: and blob: addresses, which WebKit runs, refuses without a word, or loads without any
//   request (about:) the moment they are followed.
//
// Every refusal is reported to the web view as the user message "navigation" with the address,
// where the application's policy writes its log line and opens web addresses in the browser.
// What a page's own script makes of about: is caught by the view when it commits. The allowed
// origins arrive as the initialization data: an array of addresses whose origins (scheme, host,
// port or its default) the main frame may load.
#include <glib.h>
#include <string>
#include <string_view>
#include <vector>
#include <webkit2/webkit-web-extension.h>

namespace {

constexpr const char* MESSAGE = "navigation";
// Port 1 is on the engine's list of restricted ports: a load of it fails before any connection.
constexpr const char* REFUSED_ADDRESS = "http://127.0.0.1:1/";
constexpr const char* WORLD = "tramil-navigation";

struct Origin {
    std::string scheme;
    std::string host;
    int port = -1;
    bool operator==(const Origin&) const = default;
};

std::vector<Origin> allowed;
WebKitScriptWorld* world = nullptr;

int default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    return -1;
}

// The origin of an address as the engine writes it (already canonical), or nothing when it has
// no host (about:, data:, blob:, javascript:, file:///…).
bool origin_of(const char* address, Origin& origin) {
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) {
        return false;
    }
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool found = scheme != nullptr && host != nullptr && *host != '\0';
    if (found) {
        gchar* lower_scheme = g_ascii_strdown(scheme, -1);
        gchar* lower_host = g_ascii_strdown(host, -1);
        origin.scheme = lower_scheme;
        origin.host = lower_host;
        g_free(lower_scheme);
        g_free(lower_host);
        origin.port = g_uri_get_port(uri) >= 0 ? g_uri_get_port(uri) : default_port(origin.scheme);
    }
    g_uri_unref(uri);
    return found;
}

bool is_allowed(const char* address) {
    Origin origin;
    if (address == nullptr || !origin_of(address, origin)) {
        return false;
    }
    for (const Origin& each : allowed) {
        if (each == origin) {
            return true;
        }
    }
    return false;
}

void report(WebKitWebPage* page, const char* address) {
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(MESSAGE, g_variant_new_string(address)), nullptr, nullptr,
        nullptr);
}

bool header_is(SoupMessageHeaders* headers, const char* name, const char* value) {
    const char* found = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
    return found != nullptr && g_ascii_strcasecmp(found, value) == 0;
}

// Whether `request` loads the main frame's document. WebKit declares the destination of
// requests to secure and loopback origins; for the others, the main frame's request is the one
// whose address the page took when its provisional load started (or, for a redirect hop, the
// one redirected from that address, which the page takes only afterwards).
bool loads_main_frame(WebKitWebPage* page, WebKitURIRequest* request,
                      WebKitURIResponse* redirected) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* destination =
        headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    if (destination != nullptr) {
        return g_ascii_strcasecmp(destination, "document") == 0 &&
               header_is(headers, "Sec-Fetch-Mode", "navigate");
    }
    const char* from = redirected != nullptr ? webkit_uri_response_get_uri(redirected)
                                             : webkit_uri_request_get_uri(request);
    return from != nullptr && g_strcmp0(from, webkit_web_page_get_uri(page)) == 0;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected, gpointer) {
    const char* address = webkit_uri_request_get_uri(request);
    if (address == nullptr || is_allowed(address) || !loads_main_frame(page, request, redirected)) {
        return FALSE;
    }
    report(page, address);
    webkit_uri_request_set_uri(request, REFUSED_ADDRESS);
    return FALSE;
}

// Links and forms of the main frame's own document to local documents (those with a target of
// another window are new-window requests and decided as such).
constexpr const char* LISTENERS = R"JS((report) => {
  const local = ['javascript:', 'file:', 'about:', 'data:', 'blob:'];
  const refused = (address) => {
    try { return local.includes(new URL(address, document.baseURI).protocol); }
    catch (_) { return false; }
  };
  const here = (target) => !target || ['_self', '_top', '_parent'].includes(target.toLowerCase());
  addEventListener('click', (event) => {
    const link = event.composedPath().find((node) => node instanceof Element &&
      (node.localName === 'a' || node.localName === 'area') && node.hasAttribute('href'));
    if (link && here(link.target) && refused(link.href)) {
      event.preventDefault();
      report(link.href);
    }
  }, true);
  addEventListener('submit', (event) => {
    const submitter = event.submitter;
    const action = (submitter && submitter.hasAttribute('formaction') && submitter.formAction) ||
      event.target.action;
    const target = (submitter && submitter.getAttribute('formtarget')) || event.target.target;
    if (here(target) && refused(action)) { event.preventDefault(); report(action); }
  }, true);
})JS";

void on_report_from_script(const char* address, gpointer page) {
    report(WEBKIT_WEB_PAGE(page), address != nullptr ? address : "");
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    if (!webkit_frame_is_main_frame(frame)) {
        return;
    }
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* install = jsc_context_evaluate(context, LISTENERS, -1);
    JSCValue* callback = jsc_value_new_function(context, nullptr, G_CALLBACK(on_report_from_script),
                                                page, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
    JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, callback, G_TYPE_NONE);
    g_clear_object(&result);
    g_object_unref(callback);
    g_object_unref(install);
    g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, GVariant* data) {
    if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        const gchar** addresses = g_variant_get_strv(data, &count);
        for (gsize i = 0; i < count; ++i) {
            Origin origin;
            if (origin_of(addresses[i], origin)) {
                allowed.push_back(origin);
            }
        }
        g_free(addresses);
    }
    world = webkit_script_world_new_with_name(WORLD);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
