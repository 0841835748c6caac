// The page's alert and confirm, answered with our own message dialog without blocking the loop.
// Prompts are left to the web engine.
#pragma once

#include <gtk/gtk.h>
#include <set>
#include <string>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

class ScriptDialogs {
  public:
    explicit ScriptDialogs(std::string product_name);
    // Cancels the dialogs still open.
    ~ScriptDialogs();
    ScriptDialogs(const ScriptDialogs&) = delete;
    ScriptDialogs& operator=(const ScriptDialogs&) = delete;

    void attach(WebKitWebView* view, GtkWindow* parent);
    // Answers every open dialog as cancelled (a confirm gets false) and closes it.
    void cancel_all();
    // A dialog is open, waiting for the user.
    bool has_open() const { return !open_.empty(); }

  private:
    struct Open;
    static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                     gpointer self);
    static void on_response(GtkDialog* dialog, gint response, gpointer open);
    bool show(WebKitScriptDialog* dialog);
    static void finish(Open* open, bool confirmed);

    std::string product_name_;
    WebKitWebView* view_ = nullptr;
    GtkWindow* parent_ = nullptr;
    std::set<Open*> open_;
};

} // namespace tramil::desktop::gtk
