// Handing web addresses to the user's default browser, and folders to the file manager, through
// the `open` tool.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tramil {

// Runs `open` on `url` and waits for it; false when the URL is not an http or https address, or
// the tool could not start or failed.
bool open_in_browser_and_wait(const std::string& url);

// The same on a short-lived background thread; the caller does not wait and failures are
// ignored. Failing to start the thread is an internal fault.
void open_in_browser(const std::string& url);

// Runs `open` on `folder` and waits for it; false when it is not an existing folder, or the tool
// could not start or failed.
bool open_folder_and_wait(const std::filesystem::path& folder);

// The same on a short-lived background thread, like open_in_browser.
void open_folder(const std::filesystem::path& folder);

// How many of those threads (browser and folder alike) are still running.
std::size_t browser_threads_running();

} // namespace tramil
