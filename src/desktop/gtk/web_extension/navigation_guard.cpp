// The web engine's half of the window's navigation policy, loaded into every web process. It
// decides inside the process that runs the page, where frames are known, before any request of
// a top-level navigation leaves it; the application process only logs and hands addresses over.
//
// WebKitGTK's application-side navigation action does not say which frame it is for, and its
// response decision comes after the request has reached the site. Here these hooks see what the
// main frame does:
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
//   request (about:) the moment they are followed. A link with a download attribute to a blob:
//   of the page's own origin is no navigation: WebKit saves it, and the application decides
//   that download when it starts (downloads.cpp).
// - `send-request` again, for a redirect hop of the main frame to a scheme other than http and
//   https: refused whatever it points at (the engine would drop it without a word, or crash);
//   and for the POST of a link's `ping` attribute, in any frame: cancelled, never sent.
// - the console, where the engine writes, and only there, the navigations it drops by itself
//   (a script sending the page to a local file, redirects to data:, about: and ftp:).
//
// Every refusal is reported to the web view as a user message with the address: "navigation",
// where the application's policy writes its log line and opens web addresses in the browser;
// "navigation-refused", which the application logs as refused. What a page's own script makes
// of about: is caught by the view when it commits. Each page the module serves first sends
// "module-hello" with the module's build identity, so that the application knows the module of
// its own build runs in that process. The initialization data carries the application's build
// identity and the allowed origins, an array of (scheme, host, port) tuples that the application
// computed (origin_match.hpp). A module of another build than the application's (the package
// was upgraded while the application ran, and a new web process loaded the new module) does
// nothing but greet: the application then decides on its own, as without a module, and an older
// application that knows no such greeting sees no module at all.
//
// In every frame, before any page script runs, the page's world gets a `document.domain` whose
// setter throws: two documents that both set it to a shared suffix would otherwise reach each
// other across ports and subdomains (a frame of another port reaching the panel's bridge
// through `top`). The engine has no setting for it.
//
// The module's script world in the main frame also holds the command bridge's relay
// (command_relay.hpp), and the page's scripts that the application has evaluated run here
// (page_scripts.hpp): the application's process talks to the page in user messages alone.
#include "command_relay.hpp"
#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "origin_match.hpp"
#include "page_scripts.hpp"

#include <glib.h>
#include <string>
#include <string_view>
#include <vector>
#include <webkit2/webkit-web-extension.h>

namespace {

using tramil::desktop::gtk::GObjectRef;
using tramil::desktop::gtk::GText;
using tramil::web_extension::Origin;
using tramil::web_extension::origin_in;
using tramil::web_extension::origins_from;

// Refusals the application's policy decides (a web address goes to the browser, anything else
// is refused); refusals that hold whatever the address; and the module's greeting, which tells
// the application that the module runs in the page's process.
constexpr const char* MESSAGE = "navigation";
constexpr const char* REFUSED_MESSAGE = "navigation-refused";
constexpr const char* HELLO_MESSAGE = "module-hello";
// Port 1 is on the engine's list of restricted ports: a load of it fails before any connection.
constexpr const char* REFUSED_ADDRESS = "http://127.0.0.1:1/";
constexpr const char* WORLD = "tramil";

// What the engine writes to the console, and nothing else, when it drops a navigation by itself:
// a page sent to a local file or a blob: of another page (location = 'file:…'), a redirect to a
// local document (data:, about:), a redirect to ftp:. The text that follows the first two is the
// address; the third names none.
constexpr std::string_view LOCAL_LOAD_REFUSED = "Not allowed to load local resource: ";
constexpr std::string_view REDIRECT_REFUSED = "Not allowed to redirect to ";
constexpr std::string_view REDIRECT_REFUSED_END = " due to its scheme";
constexpr std::string_view FTP_REFUSED = "FTP URLs are disabled";

// The identity of the build this module belongs to (the build defines it).
constexpr const char* IDENTITY = TRAMIL_MODULE_IDENTITY;

std::vector<Origin> allowed;
WebKitScriptWorld* world = nullptr;

bool is_allowed(const char* address) {
    return address != nullptr && origin_in(address, allowed);
}

bool is_web_scheme(const char* address) {
    GText scheme(address != nullptr ? g_uri_parse_scheme(address) : nullptr);
    return scheme && (g_ascii_strcasecmp(scheme.get(), "http") == 0 ||
                      g_ascii_strcasecmp(scheme.get(), "https") == 0);
}

void send(WebKitWebPage* page, const char* name, const char* address) {
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(name, address != nullptr ? g_variant_new_string(address) : nullptr),
        nullptr, nullptr, nullptr);
}

void report(WebKitWebPage* page, const char* address) {
    send(page, MESSAGE, address);
}

bool header_is(SoupMessageHeaders* headers, const char* name, const char* value) {
    const char* found = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
    return found != nullptr && g_ascii_strcasecmp(found, value) == 0;
}

// Whether `request` is the POST of a followed link's `ping` (hyperlink auditing), which the
// engine sends on the click whatever becomes of the navigation, to any host. The setting that
// once turned auditing off no longer acts in this engine; the request says what it is.
bool is_ping(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    return headers != nullptr && (soup_message_headers_get_one(headers, "Ping-To") != nullptr ||
                                  header_is(headers, "Content-Type", "text/ping"));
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
    if (is_ping(request)) {
        return TRUE; // cancelled before any connection
    }
    if (address == nullptr || !loads_main_frame(page, request, redirected)) {
        return FALSE;
    }
    // A redirect hop to another scheme (the boot page's, javascript:, …) is never followed,
    // wherever it points.
    if (redirected != nullptr && !is_web_scheme(address)) {
        send(page, REFUSED_MESSAGE, address);
    } else if (is_allowed(address)) {
        return FALSE;
    } else {
        report(page, address);
    }
    webkit_uri_request_set_uri(request, REFUSED_ADDRESS);
    return FALSE;
}

// Gives the application the refusals that the engine makes without a policy decision and only
// writes to the console. The same texts come for a frame's loads; the application tells them
// apart by whether the window's own load then commits.
void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
    const char* text = webkit_console_message_get_text(message);
    std::string_view said = text != nullptr ? text : "";
    std::string address;
    if (said.starts_with(LOCAL_LOAD_REFUSED)) {
        address = said.substr(LOCAL_LOAD_REFUSED.size());
    } else if (said.starts_with(REDIRECT_REFUSED) && said.ends_with(REDIRECT_REFUSED_END)) {
        address = said.substr(REDIRECT_REFUSED.size(),
                              said.size() - REDIRECT_REFUSED.size() - REDIRECT_REFUSED_END.size());
    } else if (said == FTP_REFUSED) {
        address = "ftp:";
    } else {
        return;
    }
    send(page, REFUSED_MESSAGE, address.c_str());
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
  const saved = (link) => {
    try {
      const address = new URL(link.href, document.baseURI);
      return link.hasAttribute('download') && address.protocol === 'blob:' &&
        address.origin === location.origin;
    } catch (_) { return false; }
  };
  addEventListener('click', (event) => {
    const link = event.composedPath().find((node) => node instanceof Element &&
      (node.localName === 'a' || node.localName === 'area') && node.hasAttribute('href'));
    if (link && here(link.target) && refused(link.href) && !saved(link)) {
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

// Run in the page's own world of every frame as its window object is made, before its scripts:
// the accessor keeps the engine's getter and cannot be redefined afterwards. The prototypes of
// a frame's window are its own, and each frame gets the same.
constexpr const char* DOMAIN_LOCK = R"JS((() => {
  const refuse = function () {
    throw new DOMException('document.domain cannot be set in this window', 'SecurityError');
  };
  for (const holder of [globalThis.HTMLDocument && HTMLDocument.prototype, Document.prototype]) {
    const own = holder && Object.getOwnPropertyDescriptor(holder, 'domain');
    if (own && own.configurable) {
      Object.defineProperty(holder, 'domain',
        { get: own.get, set: refuse, enumerable: own.enumerable, configurable: false });
    }
  }
})())JS";

void lock_document_domain(WebKitFrame* frame) {
    auto context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context(frame));
    if (context) {
        GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), DOMAIN_LOCK, -1));
    }
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    lock_document_domain(frame);
    if (!webkit_frame_is_main_frame(frame)) {
        return;
    }
    tramil::web_extension::main_frame_cleared(page, frame);
    auto context =
        GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto install = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), LISTENERS, -1));
    auto callback = GObjectRef<JSCValue>::adopt(
        jsc_value_new_function(context.get(), nullptr, G_CALLBACK(on_report_from_script), page,
                               nullptr, G_TYPE_NONE, 1, G_TYPE_STRING));
    // What the installing function returns is of no use.
    GObjectRef<JSCValue>::adopt(
        jsc_value_function_call(install.get(), JSC_TYPE_VALUE, callback.get(), G_TYPE_NONE));
    tramil::web_extension::install_command_relay(context.get(), page);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
    tramil::web_extension::answer_page_scripts(page);
    send(page, HELLO_MESSAGE, IDENTITY);
}

void on_page_created_for_another_build(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    send(page, HELLO_MESSAGE, IDENTITY);
}

// The application's build identity and its allowed origins, when it is of this module's build.
bool of_this_build(GVariant* data, std::vector<Origin>& origins) {
    if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(sa(ssi))"))) {
        return false;
    }
    const char* identity = nullptr;
    GVariant* tuples = nullptr;
    g_variant_get(data, "(&s@a(ssi))", &identity, &tuples);
    tramil::desktop::gtk::GVariantHolder held(tuples);
    if (g_strcmp0(identity, IDENTITY) != 0) {
        return false;
    }
    origins = origins_from(tuples);
    return true;
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, GVariant* data) {
    if (!of_this_build(data, allowed)) {
        g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created_for_another_build),
                         nullptr);
        return;
    }
    world = webkit_script_world_new_with_name(WORLD);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
