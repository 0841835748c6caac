// Opening web addresses in the user's default browser through the `open` tool.
#pragma once

#include <cstddef>
#include <string>

namespace tramil {

// Runs `open` on `url` and waits for it; false when the URL is not an http or https address, or
// the tool could not start or failed.
bool open_in_browser_and_wait(const std::string& url);

// The same on a short-lived background thread; the caller does not wait and failures are
// ignored. Failing to start the thread is an internal fault.
void open_in_browser(const std::string& url);

// How many of those threads are still running.
std::size_t browser_threads_running();

} // namespace tramil
