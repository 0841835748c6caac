// What the web view reports about its pages, turned into the window's handlers: page loads
// (started = committed, so the address is the new one), failed loads (no built-in error page),
// top-level navigations and new-window requests (no window is ever created).
//
// A navigation action does not say which frame it is for, and frame loads must never reach the
// top-level policy (an embedded player of another origin belongs to its page). So the web
// process module (web_extension/navigation_guard.cpp), which sees frames, stops every top-level
// load outside the window's origins before its request is sent and reports it here as a user
// message; the report goes to the navigation handler. Addresses the web view loads itself (http,
// https, the asset scheme, and the local documents about:, data:, blob:) are otherwise let
// through here; the main frame's main resource is checked once more when its response arrives,
// and every committed document once more (about: documents load without a request). Any other
// scheme can never load in a frame and is decided at once.
//
// The module greets each page it serves. Until a greeting has come, nothing stands between a
// page and a request to another origin but this side, which then refuses every load of an
// address of another origin before its request, whatever frame it is for: a followed link or
// form (a click) still goes to the navigation handler, and so to the browser; the rest is
// refused. The first page that commits without a greeting writes one line.
//
// What the engine refuses by itself without a word gets its line: the module reports what the
// engine says only on the console (redirects to data:, about:, blob:, ftp:; a script sending the
// page to a local file); the empty answer that such a redirect then commits is left. A redirect
// to a restricted port is known here only as a failed load.
//
// Downloads are decided here too (desktop/download_admission.hpp, and downloads.hpp for what
// becomes of them): an answer that the engine would save rather than show (Content-Disposition:
// attachment) is saved only for the page's own load, never for a frame's, which is refused at its
// response; a download that skips the response decision (a link with a download attribute) is
// judged by its address when it starts.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/download_admission.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

class PageEvents {
  public:
    PageEvents(WindowHandlers handlers, std::vector<url::OriginTuple> origins,
               std::string web_extension, std::vector<url::OriginTuple> download_origins = {});
    ~PageEvents();
    PageEvents(const PageEvents&) = delete;
    PageEvents& operator=(const PageEvents&) = delete;

    void attach(WebKitWebView* view);

    // `uri` as a followed link of the page: loaded when the policy allows it, else refused or
    // handed to the browser by the navigation handler.
    void follow(const std::string& uri);

    // A download of the view started: the handler that hears what becomes of it when it may be
    // saved, or nothing when it is refused (the refusal is reported).
    std::optional<std::function<void(const DownloadReport&)>>
    admit_download(WebKitDownload* download);

    // Whether the module of this build has greeted a page of the view since its web process
    // last started: only then does anything the web process sends speak for the window.
    bool guarded() const;

  private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                   GError* error, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
    static void on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer self);

    bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    bool decide_unguarded(WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                          const std::string& uri);
    bool navigation_allowed(const char* uri);
    bool of_allowed_origin(const std::string& uri) const;
    bool decide_download(WebKitPolicyDecision* decision, WebKitURIResponse* response,
                         DownloadSource source);
    void refuse_download(const std::string& uri, DownloadReport::Refusal refusal);
    void refused(const std::string& uri);
    void committed(WebKitWebView* view);
    void leave_refused_document(WebKitWebView* view);
    void greeted(GVariant* parameters);

    WindowHandlers handlers_;
    std::vector<url::OriginTuple> origins_;
    std::string web_extension_;
    std::vector<url::OriginTuple> download_origins_;
    WebKitWebView* view_ = nullptr;
    bool committed_ = false;
    std::string last_allowed_; // the last document committed under the policy
    std::string before_last_allowed_;
    // Whether the module of this build has greeted a page of this view since its web process
    // last ended; a greeting of another build's module leaves it false.
    bool guarded_ = false;
    bool unguarded_logged_ = false;
    // A refused document is left once per page load: a page that sends itself away again as soon
    // as it is back stays where it went, instead of going back and forth.
    bool left_this_load_ = false;
    bool returning_ = false;
    // The module refused a redirect to a local document after this load started: what the load
    // commits is the redirect's empty answer.
    bool refused_in_load_ = false;
};

// True for the schemes whose top-level loads are decided at their response.
bool decided_at_response(const char* uri);

} // namespace tramil::desktop::gtk
