// What the web view reports about its pages, turned into the window's handlers: page loads
// (started = committed, so the address is the new one), failed loads (no built-in error page),
// top-level navigations and new-window requests (no window is ever created).
//
// A navigation action does not say which frame it is for, and frame loads must never reach the
// top-level policy (an embedded player of another origin belongs to its page). So the web
// process extension (web_extension/navigation_guard.cpp), which sees frames, stops every
// top-level load outside the window's origins before its request is sent and reports it here as
// a user message; the report goes to the navigation handler. Addresses the web view loads itself
// (http, https, the asset scheme, and the local documents about:, data:, blob:) are otherwise
// let through here; the main frame's main resource is checked once more when its response
// arrives, and every committed document once more (about: documents load without a request).
// Any other scheme can never load in a frame and is decided at once.
#pragma once

#include "desktop/desktop.hpp"

#include <string>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

class PageEvents {
  public:
    explicit PageEvents(WindowHandlers handlers);
    ~PageEvents();
    PageEvents(const PageEvents&) = delete;
    PageEvents& operator=(const PageEvents&) = delete;

    void attach(WebKitWebView* view);

  private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                   GError* error, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);

    bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    bool navigation_allowed(const char* uri);
    void leave_refused_document(WebKitWebView* view);

    WindowHandlers handlers_;
    WebKitWebView* view_ = nullptr;
    bool committed_ = false;
    std::string last_allowed_; // the last document committed under the policy
};

// True for the schemes whose top-level loads are decided at their response.
bool decided_at_response(const char* uri);

} // namespace tramil::desktop::gtk
