#include "command_relay.hpp"

#include "valid_utf8.hpp"

#include <glib.h>
#include <string>

namespace tramil::web_extension {
namespace {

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
    JSCValue* result = jsc_value_function_call(callback, G_TYPE_BOOLEAN, delivered, G_TYPE_STRING,
                                               text, G_TYPE_NONE);
    g_clear_object(&result);
}

void on_reply(GObject* page, GAsyncResult* result, gpointer data) {
    auto* callback = static_cast<JSCValue*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
    GVariant* parameters = reply != nullptr ? webkit_user_message_get_parameters(reply) : nullptr;
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        answer(callback, true, g_variant_get_string(parameters, nullptr));
    } else {
        answer(callback, false, error != nullptr ? error->message : "malformed command reply");
    }
    g_clear_error(&error);
    g_clear_object(&reply);
    g_object_unref(callback);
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
    JSCValue* install = jsc_context_evaluate(context, LISTENER, -1);
    JSCValue* post =
        jsc_value_new_function(context, nullptr, G_CALLBACK(on_post), page, nullptr, G_TYPE_NONE, 3,
                               G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE);
    JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, post, G_TYPE_NONE);
    g_clear_object(&result);
    g_object_unref(post);
    g_object_unref(install);
}

} // namespace tramil::web_extension
