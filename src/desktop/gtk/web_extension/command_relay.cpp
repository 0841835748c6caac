#include "command_relay.hpp"

#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "valid_utf8.hpp"

#include <glib.h>
#include <string>

namespace tramil::web_extension {
namespace {

using desktop::gtk::GErrorHolder;
using desktop::gtk::GObjectRef;

// The web view answers with "s", the JSON text {"ok": bool, "text": string}: the JSON text of
// the result, or the rejection's text (command_bridge.cpp, beside this folder).
constexpr const char* COMMAND_MESSAGE = "command";

// A call is taken (its event cancelled) once it is known to be one: the page's script rejects a
// call that nothing took. `delivered` is false when no reply came, `text` then saying why.
constexpr const char* LISTENER = R"JS((post) => {
  document.addEventListener('tramil:invoke', (event) => {
    let id;
    try { id = JSON.parse(String(event.detail)).id; } catch (_) { return; }
    if (typeof id !== 'number') return;
    event.preventDefault();
    post(location.origin, String(event.detail), (delivered, text) => {
      let reply;
      try { reply = delivered ? JSON.parse(text) : { ok: false, text }; }
      catch (error) { reply = { ok: false, text: String(error && error.message || error) }; }
      document.dispatchEvent(new CustomEvent('tramil:reply',
        { detail: JSON.stringify({ id, ok: reply.ok, text: reply.text }) }));
    });
  });
})JS";

void answer(JSCValue* callback, bool delivered, const char* text) {
    // What the answering function returns is of no use.
    GObjectRef<JSCValue>::adopt(jsc_value_function_call(callback, G_TYPE_BOOLEAN, delivered,
                                                        G_TYPE_STRING, text, G_TYPE_NONE));
}

void on_reply(GObject* page, GAsyncResult* result, gpointer data) {
    auto callback = GObjectRef<JSCValue>::adopt(static_cast<JSCValue*>(data));
    GError* raw_error = nullptr;
    auto reply = GObjectRef<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &raw_error));
    GErrorHolder error(raw_error);
    GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        answer(callback.get(), true, g_variant_get_string(parameters, nullptr));
    } else {
        answer(callback.get(), false, error ? error->message : "malformed command reply");
    }
}

void on_post(const char* origin, const char* request, JSCValue* callback, gpointer page) {
    if (!jsc_value_is_function(callback)) {
        return;
    }
    GVariant* call = g_variant_new("(ss)", valid_utf8(origin).c_str(), valid_utf8(request).c_str());
    webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page),
                                         webkit_user_message_new(COMMAND_MESSAGE, call), nullptr,
                                         on_reply, g_object_ref(callback));
}

} // namespace

void install_command_relay(JSCContext* context, WebKitWebPage* page) {
    auto install = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context, LISTENER, -1));
    auto post = GObjectRef<JSCValue>::adopt(
        jsc_value_new_function(context, nullptr, G_CALLBACK(on_post), page, nullptr, G_TYPE_NONE, 3,
                               G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE));
    // What the installing function returns is of no use.
    GObjectRef<JSCValue>::adopt(
        jsc_value_function_call(install.get(), JSC_TYPE_VALUE, post.get(), G_TYPE_NONE));
}

} // namespace tramil::web_extension
