// A program that drives the desktop layer alone, for the end-to-end tests of the layer: it opens
// the window `main` on the address given as its argument, prints what the window reports (one
// event per line on standard output) and obeys commands read from standard input, one per line:
//   eval <deadline ms> <script>   navigate <url>   geometry   exit <code>   restart
//   notify <title><TAB><body>     (from a background thread, as the application's notices come)
// Its commands answer the pages under the real capabilities of the build:
//   show_in_finder (main thread) echoes its call: {"zeta":…,"caller":…,"args":…}
//   open_agent (worker thread) answers {"worker":true|false} after a short pause, or after
//   1 ms and silently when its argument is the JSON text "quick"
//   either of them raises an internal fault when its argument is the JSON text "fault"
//   open_login (main thread) rejects with a fixed Spanish sentence
// Navigation is allowed to the origins listed in BARE_DESKTOP_ALLOW (space-separated prefixes);
// their origins are the window's top-level origins.
#include "app/build_config.hpp"
#include "base/environment.hpp"
#include "base/fault.hpp"
#include "desktop/desktop.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using tramil::desktop::Backend;
using tramil::desktop::Decision;
using tramil::desktop::Reply;

constexpr const char* LOGIN_REFUSAL = "No se pudo abrir «Conectar» — prueba otra vez…";

std::mutex out_mutex;

void say(const std::string& line) {
    std::lock_guard lock(out_mutex);
    std::cout << line << std::endl;
}

std::thread::id main_thread;

bool allowed(const std::string& url) {
    const char* list = std::getenv("BARE_DESKTOP_ALLOW");
    std::istringstream prefixes(list ? list : "");
    std::string prefix;
    while (prefixes >> prefix) {
        if (url.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<tramil::desktop::Command> commands() {
    using tramil::desktop::CommandCall;
    using tramil::desktop::CommandThread;
    return {
        {"show_in_finder", CommandThread::Main,
         [](const CommandCall& call) {
             say("command show_in_finder " + call.caller_url);
             if (call.args_json == "\"fault\"") {
                 tramil::raise_fault("fault asked by the page");
             }
             nlohmann::ordered_json reply = {{"zeta", 1}, {"caller", call.caller_url}};
             std::string text = reply.dump();
             text.pop_back();
             return Reply(text + ",\"args\":" + call.args_json + "}");
         }},
        {"open_agent", CommandThread::Worker,
         [](const CommandCall& call) {
             if (call.args_json == "\"quick\"") { // a burst of calls, each busy for a moment
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 return Reply("{\"worker\":true}");
             }
             say("command open_agent " + call.caller_url);
             if (call.args_json == "\"fault\"") {
                 tramil::raise_fault("fault asked by the page");
             }
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             bool worker = std::this_thread::get_id() != main_thread;
             return Reply(std::string("{\"worker\":") + (worker ? "true" : "false") + "}");
         }},
        {"open_login", CommandThread::Main,
         [](const CommandCall& call) -> Reply {
             say("command open_login " + call.caller_url);
             return tramil::rejection(LOGIN_REFUSAL);
         }},
    };
}

void obey(Backend& backend, const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    tramil::desktop::Window* window = backend.window(tramil::desktop::MAIN_WINDOW);
    if (verb == "exit") {
        int code = 0;
        words >> code;
        backend.exit(code);
    } else if (verb == "notify") {
        std::string rest;
        std::getline(words, rest);
        rest.erase(0, rest.find_first_not_of(' '));
        std::size_t tab = rest.find('\t');
        std::string title = rest.substr(0, tab);
        std::string body = tab == std::string::npos ? "" : rest.substr(tab + 1);
        std::thread([&backend, title, body] {
            backend.notify(title, body);
            say("notified");
        }).join();
    } else if (verb == "restart") {
        backend.restart(tramil::environment().variables);
        say("restart failed");
    } else if (window == nullptr) {
        say("no window");
    } else if (verb == "navigate") {
        std::string url;
        words >> url;
        window->navigate(url);
    } else if (verb == "eval") {
        long long deadline = 0;
        words >> deadline;
        std::string script;
        std::getline(words, script);
        window->evaluate(
            script, std::chrono::milliseconds(deadline), [](tramil::Result<std::string> result) {
                nlohmann::json line = {{"ok", result.ok()},
                                       {"text", result ? *result : result.error().message}};
                say("eval " + line.dump());
            });
    } else if (verb == "geometry") {
        tramil::desktop::Size size = window->logical_size();
        std::optional<tramil::desktop::Size> monitor = window->monitor_size();
        nlohmann::json line = {{"width", size.width},
                               {"height", size.height},
                               {"visible", window->is_visible()},
                               {"on_screen", window->is_on_screen()},
                               {"url", window->current_url()}};
        if (monitor) {
            line["monitor"] = {monitor->width, monitor->height};
        }
        say("geometry " + line.dump());
    } else {
        say("unknown " + verb);
    }
}

} // namespace

int main(int argc, char** argv) {
    tramil::install_fault_hook();
    main_thread = std::this_thread::get_id();
    std::string address = argc > 1 ? argv[1] : "tramil://localhost/";
    const char* support = std::getenv("BARE_DESKTOP_SUPPORT");

    tramil::desktop::BackendConfig config;
    config.application_id = "es.tramil.shelldriver";
    config.product_name = "Tramil";
    config.version = "0";
    config.support_folder = support ? support : "/nonexistent";
    config.commands = commands();
    config.capabilities = tramil::build_config::capabilities();
    config.asset = tramil::build_config::embedded_asset;
    config.content_security_policy = std::string(tramil::build_config::content_security_policy());
    config.window_icon_rgba = tramil::build_config::window_icon_rgba();
    config.tray_glyph_svg = tramil::build_config::tray_glyph_svg();
    config.tray_glyph_pngs = tramil::build_config::tray_glyph_pngs();
    config.setup = [address](Backend& backend) {
        tramil::desktop::WindowOptions options;
        options.title = "Tramil";
        options.url = address;
        options.width = 1000;
        options.height = 700;
        options.min_width = 600;
        options.min_height = 400;
        const char* allow = std::getenv("BARE_DESKTOP_ALLOW");
        std::istringstream prefixes(allow ? allow : "");
        for (std::string prefix; prefixes >> prefix;) {
            std::optional<tramil::url::Url> parsed = tramil::url::parse(prefix);
            std::optional<tramil::url::OriginTuple> origin =
                parsed ? tramil::url::origin_tuple(*parsed) : std::nullopt;
            if (origin) {
                options.origins.push_back(*origin);
            }
        }
        options.handlers.on_load_started = [](const std::string& url) {
            say("load-started " + url);
        };
        options.handlers.on_load_finished = [](const std::string& url) {
            say("load-finished " + url);
        };
        options.handlers.on_navigation = [](const std::string& url) {
            bool allow = allowed(url);
            say(std::string(allow ? "navigation-allowed " : "navigation-denied ") + url);
            return allow ? Decision::Allow : Decision::Deny;
        };
        options.handlers.on_new_window = [](const std::string& url) { say("new-window " + url); };
        backend.create_window(options);
        say("started " + std::to_string(getpid()));
        // Commands arrive on standard input; each is carried out on the main thread.
        std::thread([&backend] {
            std::string line;
            while (std::getline(std::cin, line)) {
                backend.post([&backend, line] { obey(backend, line); });
            }
        }).detach();
    };
    config.on_second_instance = [](Backend&) { say("second-instance"); };

    std::unique_ptr<Backend> backend = tramil::desktop::make_backend(std::move(config));
    int code = backend->run();
    say("ended " + std::to_string(code));
    return code;
}
