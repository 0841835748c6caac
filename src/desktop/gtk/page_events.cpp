#include "desktop/gtk/page_events.hpp"

#include "base/build_identity.hpp"
#include "base/log.hpp"
#include "desktop/gtk/asset_scheme.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tramil::desktop::gtk {
namespace {

// What the web process module sends: a top-level load it stopped, for the policy to log and
// perhaps hand to the browser; one it stopped whatever the address; its greeting, with the
// identity of the build it belongs to.
constexpr const char* STOPPED_MESSAGE = "navigation";
constexpr const char* REFUSED_MESSAGE = "navigation-refused";
constexpr const char* HELLO_MESSAGE = "module-hello";
// Where the module sends what it stopped (navigation_guard.cpp); its failure is no news.
constexpr std::string_view STOPPED_ADDRESS = "http://127.0.0.1:1/";

bool is_web_address(const std::string& uri) {
    std::optional<url::Url> parsed = url::parse(uri);
    return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") &&
           parsed->has_host();
}

std::string uri_of(WebKitURIRequest* request) {
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

std::string current_uri(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr ? uri : "";
}

// Whether the engine, left to itself, would save this answer rather than show it: it does so for
// an attachment, in the page and in any frame (an answer it cannot show is dropped).
bool saved_rather_than_shown(WebKitURIResponse* response) {
    SoupMessageHeaders* headers =
        response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition != nullptr && is_attachment(disposition);
}

} // namespace

bool decided_at_response(const char* uri) {
    if (uri == nullptr) {
        return false;
    }
    GText scheme(g_uri_parse_scheme(uri));
    if (!scheme) {
        return false;
    }
    constexpr std::array<std::string_view, 6> loaded = {"http",  "https", ASSET_SCHEME,
                                                        "about", "data",  "blob"};
    bool found = false;
    for (std::string_view candidate : loaded) {
        if (g_ascii_strcasecmp(scheme.get(), std::string(candidate).c_str()) == 0) {
            found = true;
        }
    }
    return found;
}

PageEvents::PageEvents(WindowHandlers handlers, std::vector<url::OriginTuple> origins,
                       std::string web_extension, std::vector<url::OriginTuple> download_origins)
    : handlers_(std::move(handlers)), origins_(std::move(origins)),
      web_extension_(std::move(web_extension)), download_origins_(std::move(download_origins)) {}

PageEvents::~PageEvents() {
    if (view_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
    }
}

void PageEvents::attach(WebKitWebView* view) {
    view_ = view;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void PageEvents::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                           gpointer data) {
    // The next process greets its page again, or the window decides without it.
    static_cast<PageEvents*>(data)->guarded_ = false;
}

void PageEvents::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<PageEvents*>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->committed_ = false;
            self->refused_in_load_ = false;
            break;
        case WEBKIT_LOAD_COMMITTED:
            self->committed(view);
            break;
        case WEBKIT_LOAD_FINISHED:
            // A load that never committed (refused, unreachable) left the old page in place.
            if (self->committed_ && self->handlers_.on_load_finished) {
                self->handlers_.on_load_finished(current_uri(view));
            }
            self->committed_ = false;
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        }
    });
}

void PageEvents::committed(WebKitWebView* view) {
    if (!guarded_ && !unguarded_logged_) {
        unguarded_logged_ = true;
        log::log_line("ventana: el módulo de navegación no corre en el proceso web (" +
                      web_extension_ +
                      "); se rechaza aquí toda navegación de la ventana a otro origen");
    }
    std::string uri = current_uri(view);
    // A redirect that the engine did not follow (to data: or about:, refused in the web process)
    // commits its empty answer in place of the page.
    if (refused_in_load_ || !navigation_allowed(uri.c_str())) {
        leave_refused_document(view);
        return;
    }
    if (returning_) {
        returning_ = false;
    } else {
        left_this_load_ = false;
    }
    before_last_allowed_ = last_allowed_;
    last_allowed_ = uri;
    committed_ = true;
    if (handlers_.on_load_started) {
        handlers_.on_load_started(uri);
    }
}

void PageEvents::leave_refused_document(WebKitWebView* view) {
    // A document that commits without any request (a page's script sending itself to about:)
    // is the one top-level load the web process cannot stop first: go back to where the window
    // was, from the back-forward cache when the engine kept the page there.
    committed_ = false;
    if (left_this_load_) {
        return;
    }
    left_this_load_ = true;
    returning_ = true;
    WebKitBackForwardListItem* back =
        webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view));
    if (back != nullptr && last_allowed_ == webkit_back_forward_list_item_get_uri(back)) {
        webkit_web_view_go_back(view);
    } else if (!last_allowed_.empty()) {
        webkit_web_view_load_uri(view, last_allowed_.c_str());
    } else {
        returning_ = false;
    }
}

gboolean PageEvents::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<PageEvents*>(data);
        if (uri == nullptr || std::string_view(uri) == STOPPED_ADDRESS) {
            return;
        }
        if (!is_web_address(uri)) {
            // A redirect to data: or about: fails at its target after the engine committed the
            // redirect's empty answer in place of the page (the module logged the refusal).
            if (self->committed_ && !self->of_allowed_origin(uri)) {
                self->last_allowed_ = self->before_last_allowed_;
                self->leave_refused_document(view);
            }
        } else if (error != nullptr &&
                   g_error_matches(error, WEBKIT_POLICY_ERROR,
                                   WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT)) {
            // The engine refuses restricted ports (a redirect to port 6000, say) with no other
            // word; the module's own refusals fail the same way, at an address of their own.
            self->refused(uri);
        }
    });
    return TRUE;
}

gboolean PageEvents::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
    return guard_callback([&] { return static_cast<PageEvents*>(self)->decide(decision, type); });
}

bool PageEvents::navigation_allowed(const char* uri) {
    return handlers_.on_navigation &&
           handlers_.on_navigation(uri != nullptr ? uri : "") == Decision::Allow;
}

bool PageEvents::of_allowed_origin(const std::string& uri) const {
    std::optional<url::Url> parsed = url::parse(uri);
    std::optional<url::OriginTuple> origin = parsed ? url::origin_tuple(*parsed) : std::nullopt;
    return origin && std::ranges::find(origins_, *origin) != origins_.end();
}

void PageEvents::refused(const std::string& uri) {
    if (handlers_.on_refused) {
        handlers_.on_refused(uri);
    }
}

void PageEvents::follow(const std::string& uri) {
    if (view_ != nullptr && navigation_allowed(uri.c_str())) {
        webkit_web_view_load_uri(view_, uri.c_str());
    }
}

bool PageEvents::decide_unguarded(WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                                  const std::string& uri) {
    WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    bool clicked = webkit_navigation_action_is_user_gesture(action) &&
                   !webkit_navigation_action_is_redirect(action) &&
                   (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                    type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED);
    webkit_policy_decision_ignore(decision);
    if (clicked) {
        navigation_allowed(uri.c_str());
    } else {
        refused(uri);
    }
    return true;
}

bool PageEvents::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string uri = uri_of(webkit_navigation_action_get_request(action));
        if (!guarded_ && is_web_address(uri) && !of_allowed_origin(uri)) {
            return decide_unguarded(decision, action, uri);
        }
        if (decided_at_response(uri.c_str())) {
            return false;
        }
        if (navigation_allowed(uri.c_str())) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return true;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string uri = uri_of(webkit_navigation_action_get_request(action));
        webkit_policy_decision_ignore(decision);
        if (handlers_.on_new_window) {
            handlers_.on_new_window(uri);
        }
        return true;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response);
        if (main_frame &&
            !navigation_allowed(
                uri_of(webkit_response_policy_decision_get_request(response)).c_str())) {
            webkit_policy_decision_ignore(decision);
            return true;
        }
        WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
        if (!saved_rather_than_shown(answer)) {
            return false; // the web view's own choice: show it, or nothing when it cannot
        }
        return decide_download(decision, answer,
                               main_frame ? DownloadSource::MainFrame : DownloadSource::Frame);
    }
    }
    return false;
}

void PageEvents::greeted(GVariant* parameters) {
    const char* identity =
        parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
            ? g_variant_get_string(parameters, nullptr)
            : "";
    if (build_identity() == identity) {
        guarded_ = true;
        return;
    }
    // The package was upgraded while this process ran, and a new web process loaded the new
    // build's module: this side decides alone, as without a module, until Tramil starts again.
    if (!unguarded_logged_) {
        unguarded_logged_ = true;
        log::log_line("ventana: Tramil se actualizó mientras corría (el módulo del proceso web es "
                      "de la compilación " +
                      log::bounded_value(identity) + ", esta es " + std::string(build_identity()) +
                      "); hay que cerrarlo y volver a abrirlo. Hasta entonces se rechaza aquí "
                      "toda navegación de la ventana a otro origen");
    }
}

bool PageEvents::guarded() const {
    return guarded_;
}

gboolean PageEvents::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    return guard_callback([&]() -> gboolean {
        auto* self = static_cast<PageEvents*>(data);
        const char* name = webkit_user_message_get_name(message);
        if (g_strcmp0(name, HELLO_MESSAGE) == 0) {
            self->greeted(webkit_user_message_get_parameters(message));
            return TRUE;
        }
        if (!self->guarded_) {
            return FALSE; // a module of another build has nothing to say here
        }
        bool stopped = g_strcmp0(name, STOPPED_MESSAGE) == 0;
        if (!stopped && g_strcmp0(name, REFUSED_MESSAGE) != 0) {
            return FALSE;
        }
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
            return TRUE;
        }
        const char* address = g_variant_get_string(parameters, nullptr);
        if (stopped) {
            // Already refused by the web process: the handler logs it and hands web addresses
            // to the browser; whatever it answers, nothing is loaded.
            self->navigation_allowed(address);
        } else {
            self->refused(address);
            // Only a redirect to a local document commits anything (an empty answer); the other
            // refusals (file:, blob:, ftp:) leave the load to fail.
            GText scheme(g_uri_parse_scheme(address));
            self->refused_in_load_ = self->refused_in_load_ ||
                                     (scheme && (g_ascii_strcasecmp(scheme.get(), "data") == 0 ||
                                                 g_ascii_strcasecmp(scheme.get(), "about") == 0));
        }
        return TRUE;
    });
}

bool PageEvents::decide_download(WebKitPolicyDecision* decision, WebKitURIResponse* response,
                                 DownloadSource source) {
    const char* address = webkit_uri_response_get_uri(response);
    std::string uri = address != nullptr ? address : "";
    if (std::optional<DownloadReport::Refusal> refusal =
            download_refusal(uri, source, guarded_, download_origins_)) {
        webkit_policy_decision_ignore(decision);
        refuse_download(uri, *refusal);
    } else {
        webkit_policy_decision_download(decision);
    }
    return true;
}

std::optional<std::function<void(const DownloadReport&)>>
PageEvents::admit_download(WebKitDownload* download) {
    // An answer of the page's own load that was let through at its response comes here as well,
    // and passes the same rule again.
    std::string uri = uri_of(webkit_download_get_request(download));
    if (std::optional<DownloadReport::Refusal> refusal =
            download_refusal(uri, DownloadSource::Page, guarded_, download_origins_)) {
        refuse_download(uri, *refusal);
        return std::nullopt;
    }
    if (handlers_.on_download) {
        return handlers_.on_download;
    }
    return [](const DownloadReport&) {};
}

void PageEvents::refuse_download(const std::string& uri, DownloadReport::Refusal refusal) {
    if (handlers_.on_download) {
        DownloadReport report;
        report.kind = DownloadReport::Kind::Refused;
        report.url = uri;
        report.refusal = refusal;
        handlers_.on_download(report);
    }
}

GtkWidget* PageEvents::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    return guard_callback([&]() -> GtkWidget* {
        auto* self = static_cast<PageEvents*>(data);
        if (self->handlers_.on_new_window) {
            self->handlers_.on_new_window(uri_of(webkit_navigation_action_get_request(action)));
        }
        return nullptr;
    });
}

} // namespace tramil::desktop::gtk
