// Top-level loads that bring no page, and the end of the page's web process, reported to the
// window's handlers: a load that fails, one that has not committed in time (stopped first), and
// web-process-terminated with its reason.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/gtk/source_holder.hpp"

#include <chrono>
#include <glib.h>
#include <string>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

// Whether a load-failed error is a real failure: not a load stopped, replaced, refused by a
// policy decision or turned into a download.
bool is_load_failure(const GError* error);

class LoadWatch {
  public:
    LoadWatch(WindowHandlers handlers, std::chrono::milliseconds commit_limit);
    ~LoadWatch();
    LoadWatch(const LoadWatch&) = delete;
    LoadWatch& operator=(const LoadWatch&) = delete;

    // Must come before any other load-failed handler that stops the signal (one that returns
    // TRUE to keep the engine's error page away).
    void attach(WebKitWebView* view);
    // Reports nothing more: the window is going away, and its web process with it.
    void detach();
    // The window asks for `uri`: it must commit in time, even if the engine never starts it.
    void expect(std::string uri);
    // From the request of a top-level load until it commits, fails or is stopped.
    bool pending() const { return pending_; }
    // For the loads armed from now on.
    void set_commit_limit(std::chrono::milliseconds limit) { commit_limit_ = limit; }

  private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                   GError* error, gpointer self);
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              gpointer self);
    static gboolean on_commit_limit(gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    void arm(std::string uri);
    void disarm();

    WindowHandlers handlers_;
    std::chrono::milliseconds commit_limit_;
    // The load the timer waits for: before a view's first load commits, and while a page's own
    // navigation starts, the view names another address or none.
    std::string expected_;
    WebKitWebView* view_ = nullptr;
    SourceHolder timer_;
    std::chrono::milliseconds armed_limit_{0}; // the limit the timer counts
    bool pending_ = false;
    // The status of an error answer to the top-level load under way, which was refused so that
    // the load fails instead of showing it; 0 for none.
    int refused_status_ = 0;
};

} // namespace tramil::desktop::gtk
