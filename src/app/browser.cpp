/*
 * Passes an address or a folder to the `open` tool, either waiting for its result or on a counted
 * background thread. The detached functions wrap the waiting ones and drop their result, so the
 * checks on the argument run on the background thread too.
 */
#include "app/browser.hpp"

#include "base/fault.hpp"
#include "base/thread.hpp"
#include "platform/process/process.hpp"
#include "platform/tools.hpp"
#include "platform/url/url.hpp"

#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

namespace tramil {
namespace {

std::atomic<std::size_t> running{0};

// Blocks until the tool exits; a failed spawn and an unsuccessful exit both come back as false.
bool run_open_and_wait(const std::string& argument) {
    process::SpawnOptions options;
    options.stdout_mode = process::Stream::Null;
    std::optional<process::Child> child =
        process::spawn({tools::tool_path(tools::Tool::Open), argument}, options);
    if (!child) {
        return false;
    }
    return child->wait().success();
}

void run_detached(std::function<void()> body) {
    // Raised before the start, so the new thread's decrement cannot come first; a failed start
    // undoes it below.
    running.fetch_add(1);
    if (!start_thread("tramil-browser", [body = std::move(body)] {
            guarded(body);
            running.fetch_sub(1);
        })) {
        running.fetch_sub(1);
    }
}

} // namespace

bool open_in_browser_and_wait(const std::string& url) {
    std::optional<url::Url> parsed = url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        return false;
    }
    return run_open_and_wait(url);
}

void open_in_browser(const std::string& url) {
    // Captured by value, since the caller's string may be gone before the thread reads it.
    run_detached([url] { open_in_browser_and_wait(url); });
}

bool open_folder_and_wait(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        return false;
    }
    // An absolute path, so that a folder named like an option is never read as one.
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    // `absolute` resets `ec` on success, so this tests that call alone.
    return !ec && run_open_and_wait(absolute.string());
}

void open_folder(const std::filesystem::path& folder) {
    run_detached([folder] { open_folder_and_wait(folder); });
}

std::size_t browser_threads_running() {
    return running.load();
}

} // namespace tramil
