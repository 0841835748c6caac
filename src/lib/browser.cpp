/*
 * Hands http and https addresses to the system's opener tool, either blocking until it exits or
 * from a detached thread that is counted in `running` while it works.
 */
#include "lib/browser.hpp"

#include "lib/fault.hpp"
#include "platform/process/process.hpp"
#include "platform/tools.hpp"
#include "platform/url/url.hpp"

#include <atomic>
#include <system_error>
#include <thread>

namespace tramil {
namespace {

std::atomic<std::size_t> running{0};

} // namespace

bool open_in_browser_and_wait(const std::string& url) {
    std::optional<url::Url> parsed = url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        return false;
    }
    process::SpawnOptions options;
    options.stdout_mode = process::Stream::Null;
    std::optional<process::Child> child =
        process::spawn({tools::tool_path(tools::Tool::Open), url}, options);
    if (!child) {
        return false;
    }
    return child->wait().success();
}

void open_in_browser(const std::string& url) {
    // Counted before the thread exists, so the thread's own decrement can never come first and
    // wrap the unsigned counter. A failed start takes the count back.
    running.fetch_add(1);
    try {
        std::thread([url] {
            guarded([&] { open_in_browser_and_wait(url); });
            running.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        running.fetch_sub(1);
        raise_fault("failed to spawn thread");
    }
}

std::size_t browser_threads_running() {
    return running.load();
}

} // namespace tramil
