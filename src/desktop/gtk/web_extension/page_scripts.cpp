/*
 * Runs scripts sent to a page in its main frame and replies with their outcome. main_frame_cleared
 * records the frame in a MainFrame stored as object data on the page, and on_user_message reads it
 * back to reach the JavaScript context. answer_page_scripts has to come first, since it attaches
 * that record; until a frame is recorded, a script gets a failure reply.
 */
#include "page_scripts.hpp"

#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/user_data.hpp"
#include "valid_utf8.hpp"

#include <glib.h>
#include <string>
#include <utility>

namespace tramil::web_extension {
namespace {

using desktop::gtk::GObjectRef;
using desktop::gtk::GText;
using desktop::gtk::UserData;

constexpr const char* EVALUATE_MESSAGE = "evaluate";
constexpr const char* MAIN_FRAME_KEY = "tramil-main-frame";

// The page's main frame, as its window object was last cleared; null once the frame has gone.
struct MainFrame {
    // Non-null means GObject holds this field's address as a weak pointer, so the struct must stay
    // at one address while it follows a frame.
    WebKitFrame* frame = nullptr;

    void follow(WebKitFrame* now) {
        if (frame == now) {
            return;
        }
        // Unregisters the old frame first; otherwise its finalization would null the field while
        // it holds the new one.
        forget();
        frame = now;
        g_object_add_weak_pointer(G_OBJECT(frame), reinterpret_cast<gpointer*>(&frame));
    }
    void forget() {
        if (frame != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(frame), reinterpret_cast<gpointer*>(&frame));
            frame = nullptr;
        }
    }
};

MainFrame* main_frame_of(WebKitWebPage* page) {
    return static_cast<MainFrame*>(g_object_get_data(G_OBJECT(page), MAIN_FRAME_KEY));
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
    // An exception left by earlier code would otherwise be reported as this script's.
    jsc_context_clear_exception(context);
    auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context, script, -1));
    if (take_exception(context, thrown)) {
        return {false, thrown};
    }
    // Conversion can run page code such as toJSON, so it can throw too and needs its own check
    // below.
    GText json(value ? jsc_value_to_json(value.get(), 0) : nullptr);
    std::string text = json ? valid_utf8(json.get()) : "null";
    if (take_exception(context, thrown)) { // a value JSON cannot hold (a cycle, a BigInt)
        return {false, thrown};
    }
    return {true, text};
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    // FALSE leaves messages of other names to further handlers.
    if (g_strcmp0(webkit_user_message_get_name(message), EVALUATE_MESSAGE) != 0) {
        return FALSE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    std::pair<bool, std::string> result{false, "no script"};
    // Parameters of another type keep the initial result, so the reply is (false, "no script").
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        MainFrame* main = main_frame_of(page);
        WebKitFrame* frame = main != nullptr ? main->frame : nullptr;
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
    // The destroy callback withdraws the weak pointer before the record is freed; a frame
    // outliving the page would otherwise write null into freed memory.
    g_object_set_data_full(G_OBJECT(page), MAIN_FRAME_KEY, UserData<MainFrame>::make(),
                           [](gpointer data) { UserData<MainFrame>::adopt(data)->forget(); });
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

void main_frame_cleared(WebKitWebPage* page, WebKitFrame* frame) {
    if (MainFrame* main = main_frame_of(page)) {
        main->follow(frame);
    }
}

} // namespace tramil::web_extension
