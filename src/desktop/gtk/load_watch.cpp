#include "desktop/gtk/load_watch.hpp"

#include "desktop/gtk/callback_guard.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tramil::desktop::gtk {
namespace {

constexpr guint FIRST_ERROR_STATUS = 400;

} // namespace

bool is_load_failure(const GError* error) {
    if (error == nullptr) {
        return false;
    }
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return false; // stopped, or replaced by another load
    }
    // The engine's own refusals (a redirect to ftp:) come in a domain of its own.
    if (error->domain == g_quark_from_static_string("WebKitInternal")) {
        return false;
    }
    // Policy errors: a navigation refused, a hop sent to a refused port, a response that became
    // a download.
    return error->domain != WEBKIT_POLICY_ERROR && error->domain != WEBKIT_DOWNLOAD_ERROR;
}

LoadWatch::LoadWatch(WindowHandlers handlers, std::chrono::milliseconds commit_limit)
    : handlers_(std::move(handlers)), commit_limit_(commit_limit) {}

LoadWatch::~LoadWatch() {
    detach();
}

void LoadWatch::detach() {
    disarm();
    if (view_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
        view_ = nullptr;
    }
}

void LoadWatch::attach(WebKitWebView* view) {
    view_ = view;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

void LoadWatch::expect(std::string uri) {
    arm(std::move(uri));
}

void LoadWatch::arm(std::string uri) {
    disarm();
    expected_ = std::move(uri);
    pending_ = true;
    if (commit_limit_.count() <= 0 || view_ == nullptr) {
        return;
    }
    armed_limit_ = commit_limit_;
    auto interval = static_cast<guint>(std::min<long long>(commit_limit_.count(), G_MAXINT));
    timer_ = SourceHolder(g_timeout_add(interval, on_commit_limit, this));
}

void LoadWatch::disarm() {
    timer_.reset();
    pending_ = false;
}

void LoadWatch::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<LoadWatch*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            self->refused_status_ = 0;
            // The address the window asked for, unless this load is the page's own.
            const char* uri = webkit_web_view_get_uri(self->view_);
            bool asked = self->timer_ && !self->expected_.empty();
            self->arm(asked || uri == nullptr ? self->expected_ : std::string(uri));
        } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
            self->disarm();
        }
    });
}

gboolean LoadWatch::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<LoadWatch*>(data);
        // A load that another replaced may report so after the new one started: its timer stays.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            return;
        }
        self->disarm();
        if (int status = std::exchange(self->refused_status_, 0); status != 0) {
            // The error answer that on_decide_policy kept from the window.
            if (self->handlers_.on_load_failed) {
                self->handlers_.on_load_failed(
                    uri != nullptr ? uri : "",
                    {LoadFailure::Kind::HttpError, "HTTP " + std::to_string(status), {}, status});
            }
            return;
        }
        // The navigation module sends what it refuses there (navigation_guard.cpp).
        bool refused = uri != nullptr && std::string_view(uri) == "http://127.0.0.1:1/";
        if (!refused && is_load_failure(error) && self->handlers_.on_load_failed) {
            self->handlers_.on_load_failed(uri != nullptr ? uri : "",
                                           {LoadFailure::Kind::Failed, error->message});
        }
    });
    return FALSE;
}

gboolean LoadWatch::on_commit_limit(gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<LoadWatch*>(data);
        self->timer_.reset();
        std::string stalled = std::move(self->expected_);
        self->expected_.clear();
        // Stopping it ends in a load-failed that is no failure; the handler may then start a
        // load of its own.
        webkit_web_view_stop_loading(self->view_);
        self->pending_ = false;
        if (self->handlers_.on_load_failed) {
            self->handlers_.on_load_failed(
                stalled, {LoadFailure::Kind::NotCommitted, {}, self->armed_limit_, 0});
        }
    });
    return G_SOURCE_REMOVE;
}

gboolean LoadWatch::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
    return guard_callback([&]() -> gboolean {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;
        }
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            return FALSE;
        }
        WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
        const char* uri = answer != nullptr ? webkit_uri_response_get_uri(answer) : nullptr;
        guint status = answer != nullptr ? webkit_uri_response_get_status_code(answer) : 0;
        bool web = uri != nullptr && (g_str_has_prefix(uri, "http://") != FALSE ||
                                      g_str_has_prefix(uri, "https://") != FALSE);
        if (!web || status < FIRST_ERROR_STATUS) {
            return FALSE; // the other handlers decide
        }
        // An error page of the server is a failed load: it is never shown, and the load-failed
        // that refusing it brings reports it with its status.
        static_cast<LoadWatch*>(data)->refused_status_ = static_cast<int>(status);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    });
}

void LoadWatch::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<LoadWatch*>(data);
        self->disarm();
        WebProcessEnd end = WebProcessEnd::Crashed;
        if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
            end = WebProcessEnd::OutOfMemory;
        } else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
            end = WebProcessEnd::Ended;
        }
        if (self->handlers_.on_web_process_ended) {
            self->handlers_.on_web_process_ended(end);
        }
    });
}

} // namespace tramil::desktop::gtk
