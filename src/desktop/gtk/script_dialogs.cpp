/*
 * Turns WebKit's script-dialog signal into a modal GTK message dialog and answers the page later,
 * from the main loop. attach connects the signal, show builds the dialog and records it in open_,
 * and finish ends it, whether the user responded or cancel_all is clearing up. Each pending dialog
 * is one heap record that finish alone frees, so a record leaves open_ and is deleted in the same
 * call.
 */
#include "desktop/gtk/script_dialogs.hpp"

#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/webkit_holders.hpp"

namespace tramil::desktop::gtk {

// One request waiting for its answer. The response handler gets only this record as its data, so
// owner is how the static finish gets back to the set that lists it.
struct ScriptDialogs::Open {
    ScriptDialogs* owner;
    ScriptDialogHolder request;
    GtkWidget* dialog;
};

ScriptDialogs::ScriptDialogs(std::string product_name) : product_name_(std::move(product_name)) {}

ScriptDialogs::~ScriptDialogs() {
    if (view_ != nullptr) {
        // Disconnected before the cancelling starts, so the view cannot call show on an object
        // that is going away.
        g_signal_handlers_disconnect_by_data(view_, this);
    }
    cancel_all();
}

void ScriptDialogs::cancel_all() {
    // finish erases the record from open_, so the loop takes the first one afresh each time
    // instead of keeping an iterator that the erase would invalidate.
    while (!open_.empty()) {
        finish(*open_.begin(), false);
    }
}

void ScriptDialogs::attach(WebKitWebView* view, GtkWindow* parent) {
    view_ = view;
    parent_ = parent;
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

gboolean ScriptDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                         gpointer self) {
    return guard_callback([&] { return static_cast<ScriptDialogs*>(self)->show(dialog); });
}

bool ScriptDialogs::show(WebKitScriptDialog* request) {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        return true; // prompts are not offered: handled without a dialog, the page gets null
    }
    // Returning false leaves other kinds, such as the confirmation before leaving a page, to
    // WebKit's own handling.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        return false;
    }
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* dialog = gtk_message_dialog_new(
        parent_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
        product_name_.c_str());
    // The page's text goes in as an argument of "%s", not as the format, so a message like "100%s"
    // is shown literally.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             webkit_script_dialog_get_message(request));
    gtk_window_set_title(GTK_WINDOW(dialog), product_name_.c_str());
    // Assistive technologies would otherwise name it by its kind, in the toolkit's language.
    atk_object_set_name(gtk_widget_get_accessible(dialog), product_name_.c_str());
    if (confirm) {
        // Escape closes a dialog with GTK_RESPONSE_DELETE_EVENT, which counts as "Cancelar".
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancelar", GTK_RESPONSE_CANCEL);
    }
    // The default button comes last, on the right, and has the focus, so Return accepts.
    GtkWidget* accept = gtk_dialog_add_button(GTK_DIALOG(dialog), "Aceptar", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Drawn in the theme's colour for the suggested answer, so the default stands out.
    gtk_style_context_add_class(gtk_widget_get_style_context(accept),
                                GTK_STYLE_CLASS_SUGGESTED_ACTION);
    gtk_window_set_focus(GTK_WINDOW(dialog), accept);
    // The extra reference keeps the request pending after the signal handler returns; without it
    // WebKit would close the request before the user answers.
    auto* open = new Open{this, ScriptDialogHolder(webkit_script_dialog_ref(request)), dialog};
    open_.insert(open);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
    gtk_widget_show(dialog);
    return true;
}

void ScriptDialogs::on_response(GtkDialog*, gint response, gpointer data) {
    guard_callback([&] { finish(static_cast<Open*>(data), response == GTK_RESPONSE_ACCEPT); });
}

// Sends the answer and frees everything behind `open`, which must not be used afterwards.
void ScriptDialogs::finish(Open* open, bool confirmed) {
    open->owner->open_.erase(open);
    // No response may reach the record once it is freed, so the handler goes before the dialog is
    // destroyed.
    g_signal_handlers_disconnect_by_data(open->dialog, open);
    WebKitScriptDialog* request = open->request.get();
    // Only a confirm carries an answer; an alert just has to be closed for the page's script to go
    // on.
    if (webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(request, confirmed);
    }
    webkit_script_dialog_close(request);
    open->request.reset();
    gtk_widget_destroy(open->dialog);
    delete open;
}

} // namespace tramil::desktop::gtk
