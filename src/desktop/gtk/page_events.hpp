// What the web view reports about its pages, turned into the window's handlers: page loads
// (started = committed, so the address is the new one), failed loads (no built-in error page),
// top-level navigations and new-window requests (no window is ever created).
//
// A navigation action does not say which frame it is for, and frame loads must never reach the
// top-level policy (an embedded player of another origin belongs to its page). So addresses the
// web view loads itself (http, https, the asset scheme, and the local documents about:, data:,
// blob:) are decided when their response arrives, where the main frame's main resource is known;
// any other scheme can never load in a frame and is decided at once.
#pragma once

#include "desktop/desktop.hpp"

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

    bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    bool navigation_allowed(const char* uri);

    WindowHandlers handlers_;
    WebKitWebView* view_ = nullptr;
    bool committed_ = false;
};

// True for the schemes whose top-level loads are decided at their response.
bool decided_at_response(const char* uri);

} // namespace tramil::desktop::gtk
