// The native end of the command bridge of one window: it installs the page's bridge script in
// the window's content manager, takes the calls that the web-process module relays from the
// main frame as user messages (web_extension/command_relay.hpp), checks each (origin,
// capabilities, known command) and runs the command on the main thread or on a worker thread of
// its own.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/worker_pool.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

// The commands a window's pages may call, by name, and who may call them.
struct CommandTable {
    std::map<std::string, Command, std::less<>> commands;
    std::vector<Capability> capabilities;
    // Where the commands that run off the main thread wait for a worker.
    std::shared_ptr<WorkerPool> workers;
};

// The standard rejections of the bridge.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

class CommandBridge {
  public:
    CommandBridge(std::string window_label, std::shared_ptr<const CommandTable> commands);
    ~CommandBridge();
    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;

    // Installs the script and takes the view's calls; `view` must use `manager`. Calls are
    // refused while `relayed_by_own_module` says false: only the module of this build relays.
    void attach(WebKitWebView* view, WebKitUserContentManager* manager,
                std::function<bool()> relayed_by_own_module);

  private:
    static gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
    void handle(WebKitUserMessage* message);

    std::string label_;
    std::shared_ptr<const CommandTable> commands_;
    WebKitWebView* view_ = nullptr;
    std::function<bool()> relayed_by_own_module_;
};

} // namespace tramil::desktop::gtk
