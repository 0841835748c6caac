#include "page_scripts.hpp"

#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "valid_utf8.hpp"

#include <glib.h>
#include <string>
#include <utility>

namespace tramil::web_extension {
namespace {

using desktop::gtk::GObjectRef;
using desktop::gtk::GText;

constexpr const char* EVALUATE_MESSAGE = "evaluate";

// The page's main frame, where the engine's own evaluation ran. The call is deprecated, but
// nothing else names the main frame from the page's start: "window-object-cleared" tells of it
// only once a document of it has had a script, and a script may come before that.
WebKitFrame* main_frame(WebKitWebPage* page) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// The message of what the script threw, and the exception cleared; nothing when it threw none.
bool take_exception(JSCContext* context, std::string& message) {
    JSCException* exception = jsc_context_get_exception(context);
    if (exception == nullptr) {
        return false;
    }
    GText text(jsc_exception_to_string(exception));
    message = text ? valid_utf8(text.get()) : "the script threw";
    jsc_context_clear_exception(context);
    return true;
}

// (ok, text) for `script` evaluated in `context`.
std::pair<bool, std::string> evaluate(JSCContext* context, const char* script) {
    std::string thrown;
    jsc_context_clear_exception(context);
    auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context, script, -1));
    if (take_exception(context, thrown)) {
        return {false, thrown};
    }
    GText json(value ? jsc_value_to_json(value.get(), 0) : nullptr);
    std::string text = json ? valid_utf8(json.get()) : "null";
    if (take_exception(context, thrown)) { // a value JSON cannot hold (a cycle, a BigInt)
        return {false, thrown};
    }
    return {true, text};
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), EVALUATE_MESSAGE) != 0) {
        return FALSE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    std::pair<bool, std::string> result{false, "no script"};
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        WebKitFrame* frame = main_frame(page);
        auto context = GObjectRef<JSCContext>::adopt(
            frame != nullptr ? webkit_frame_get_js_context(frame) : nullptr);
        if (context) {
            result = evaluate(context.get(), g_variant_get_string(parameters, nullptr));
        } else {
            result.second = "no page to run it in";
        }
    }
    webkit_user_message_send_reply(
        message, webkit_user_message_new(
                     EVALUATE_MESSAGE, g_variant_new("(bs)", result.first, result.second.c_str())));
    return TRUE;
}

} // namespace

void answer_page_scripts(WebKitWebPage* page) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

} // namespace tramil::web_extension
