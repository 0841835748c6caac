#include "desktop/gtk/page_events.hpp"

#include "desktop/gtk/asset_scheme.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"

#include <array>
#include <string_view>

namespace tramil::desktop::gtk {
namespace {

// What the web process extension sends for each top-level load it stopped.
constexpr const char* REFUSED_MESSAGE = "navigation";

std::string uri_of(WebKitURIRequest* request) {
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

std::string current_uri(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr ? uri : "";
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

PageEvents::PageEvents(WindowHandlers handlers) : handlers_(std::move(handlers)) {}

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
}

void PageEvents::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<PageEvents*>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->committed_ = false;
            break;
        case WEBKIT_LOAD_COMMITTED: {
            std::string uri = current_uri(view);
            if (!self->navigation_allowed(uri.c_str())) {
                self->leave_refused_document(view);
                break;
            }
            self->last_allowed_ = uri;
            self->committed_ = true;
            if (self->handlers_.on_load_started) {
                self->handlers_.on_load_started(uri);
            }
            break;
        }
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

void PageEvents::leave_refused_document(WebKitWebView* view) {
    // A document that commits without any request (a page's script sending itself to about:)
    // is the one top-level load the web process cannot stop first: go back to where the window
    // was, from the back-forward cache when the engine kept the page there.
    committed_ = false;
    WebKitBackForwardListItem* back =
        webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view));
    if (back != nullptr && last_allowed_ == webkit_back_forward_list_item_get_uri(back)) {
        webkit_web_view_go_back(view);
    } else if (!last_allowed_.empty()) {
        webkit_web_view_load_uri(view, last_allowed_.c_str());
    }
}

gboolean PageEvents::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) {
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

bool PageEvents::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string uri = uri_of(webkit_navigation_action_get_request(action));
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
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            return false;
        }
        std::string uri = uri_of(webkit_response_policy_decision_get_request(response));
        if (navigation_allowed(uri.c_str())) {
            return false; // the web view's own choice: show it, or download what it cannot show
        }
        webkit_policy_decision_ignore(decision);
        return true;
    }
    }
    return false;
}

gboolean PageEvents::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    return guard_callback([&]() -> gboolean {
        if (g_strcmp0(webkit_user_message_get_name(message), REFUSED_MESSAGE) != 0) {
            return FALSE;
        }
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
            // Already refused by the web process: the handler logs it and hands web addresses
            // to the browser; whatever it answers, nothing is loaded.
            static_cast<PageEvents*>(data)->navigation_allowed(
                g_variant_get_string(parameters, nullptr));
        }
        return TRUE;
    });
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
