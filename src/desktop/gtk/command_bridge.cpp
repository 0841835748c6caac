#include "desktop/gtk/command_bridge.hpp"

#include "base/fault.hpp"
#include "base/log.hpp"
#include "desktop/command_admission.hpp"
#include "desktop/gtk/bridge_scripts.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/post_to_main.hpp"
#include "desktop/gtk/webkit_holders.hpp"
#include "platform/json/parse.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <utility>

namespace tramil::desktop::gtk {
namespace {

// The web-process module's message for a call of the page, "(ss)": the origin the page's main
// frame runs in and the call's JSON text; answered with "s", the reply's JSON text.
constexpr const char* COMMAND_MESSAGE = "command";

// One call waiting for its answer. Main thread only; answered exactly once (a call that never
// produced an answer is rejected when the holder goes).
class PendingReply {
  public:
    PendingReply(WebKitUserMessage* message, std::string command)
        : message_(GObjectRef<WebKitUserMessage>::share(message)), command_(std::move(command)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    // Answering can only throw for want of memory, which ends the process as any fault does.
    ~PendingReply() { // NOLINT(bugprone-exception-escape)
        if (message_) {
            send(rejection("command " + command_ + " failed"));
        }
    }

    void send(const Reply& answer) {
        if (!message_) {
            return;
        }
        nlohmann::json body = {{"ok", answer.ok()},
                               {"text", answer ? *answer : answer.error().message}};
        std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        webkit_user_message_send_reply(
            message_.get(),
            webkit_user_message_new(COMMAND_MESSAGE, g_variant_new_string(text.c_str())));
        message_.reset();
    }

  private:
    GObjectRef<WebKitUserMessage> message_;
    std::string command_;
};

struct Request {
    std::string origin;
    std::string command;
    std::string args;
};

// The string members `names` of the JSON object `text`, a repeated member keeping its last value;
// nothing when `text` is not an object or one of them is missing or not a string.
template <std::size_t N>
std::optional<std::array<std::string, N>>
string_members(std::string_view text, const std::array<std::string_view, N>& names) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::object object;
    if (json::parse(parser, text, root) != simdjson::SUCCESS ||
        root.get_object().get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::array<std::optional<std::string_view>, N> found;
    for (auto [key, member] : object) {
        for (std::size_t i = 0; i < N; ++i) {
            if (key == names[i]) {
                std::string_view string;
                found[i] = member.get_string().get(string) == simdjson::SUCCESS
                               ? std::optional<std::string_view>(string)
                               : std::nullopt;
            }
        }
    }
    std::array<std::string, N> values;
    for (std::size_t i = 0; i < N; ++i) {
        if (!found[i]) {
            return std::nullopt;
        }
        values[i] = std::string(*found[i]);
    }
    return values;
}

std::optional<Request> read_request(WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
        return std::nullopt;
    }
    const char* origin = nullptr;
    const char* request = nullptr;
    g_variant_get(parameters, "(&s&s)", &origin, &request);
    auto call = string_members<2>(request, {"command", "args"});
    if (!call) {
        return std::nullopt;
    }
    return Request{origin, std::move((*call)[0]), std::move((*call)[1])};
}

// A call that cannot be queued is answered at once with the failure rejection (the holder of
// its reply goes with the job, here on the main thread).
void run_on_worker(WorkerPool& workers, const Command& command, CommandCall call,
                   std::shared_ptr<PendingReply> pending) {
    bool queued = workers.submit([handler = command.handler, name = command.name,
                                  call = std::move(call), pending = std::move(pending)]() mutable {
        std::optional<Reply> answer;
        guarded([&] { answer = handler(call); });
        Reply reply = answer ? std::move(*answer) : rejection("command " + name + " failed");
        post_to_main(
            [pending = std::move(pending), reply = std::move(reply)] { pending->send(reply); });
    });
    if (!queued) {
        log::log_line("órdenes del panel: no se atiende " + command.name +
                      ": hay demasiadas en espera");
    }
}

} // namespace

std::string not_allowed_text(std::string_view command) {
    return "command " + std::string(command) + " not allowed";
}

std::string not_found_text(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

CommandBridge::CommandBridge(std::string window_label, std::shared_ptr<const CommandTable> commands)
    : label_(std::move(window_label)), commands_(std::move(commands)) {}

CommandBridge::~CommandBridge() {
    if (view_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
    }
}

void CommandBridge::attach(WebKitWebView* view, WebKitUserContentManager* manager,
                           std::function<bool()> relayed_by_own_module) {
    view_ = view;
    relayed_by_own_module_ = std::move(relayed_by_own_module);
    UserScriptHolder page_script(
        webkit_user_script_new(page_bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, page_script.get());
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), this);
}

gboolean CommandBridge::on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    return guard_callback([&]() -> gboolean {
        if (g_strcmp0(webkit_user_message_get_name(message), COMMAND_MESSAGE) != 0) {
            return FALSE;
        }
        static_cast<CommandBridge*>(self)->handle(message);
        return TRUE;
    });
}

void CommandBridge::handle(WebKitUserMessage* message) {
    std::optional<Request> request = read_request(message);
    auto pending =
        std::make_shared<PendingReply>(message, request ? request->command : std::string("?"));
    if (!request) {
        pending->send(rejection("malformed command call"));
        return;
    }
    if (!relayed_by_own_module_ || !relayed_by_own_module_()) {
        pending.reset(); // the call fails as it does where nothing relays it
        return;
    }
    const char* uri = webkit_web_view_get_uri(view_);
    std::string caller_url = uri != nullptr ? uri : "";
    if (!admits_call(commands_->capabilities, label_, caller_url, request->origin,
                     request->command)) {
        pending->send(rejection(not_allowed_text(request->command)));
        return;
    }
    auto found = commands_->commands.find(request->command);
    if (found == commands_->commands.end()) {
        pending->send(rejection(not_found_text(request->command)));
        return;
    }
    const Command& command = found->second;
    CommandCall call{std::move(caller_url), std::move(request->args)};
    if (command.thread == CommandThread::Main) {
        pending->send(command.handler(call));
    } else {
        run_on_worker(*commands_->workers, command, std::move(call), std::move(pending));
    }
}

} // namespace tramil::desktop::gtk
