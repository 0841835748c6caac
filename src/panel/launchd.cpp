/*
 * Asks launchctl to start an agent in the current user's GUI domain and turns the outcome into
 * success or a Spanish message, preferring launchctl's own words to a description of how it ended.
 */
#include "panel/launchd.hpp"

#include "platform/process/process.hpp"
#include "platform/text/unicode.hpp"

#include <unistd.h>

namespace tramil {

Result<void> kickstart_agent(const std::string& service_label, const std::string& launchctl_path) {
    std::string target = "gui/" + std::to_string(::getuid()) + "/" + service_label;
    process::SpawnOptions options;
    options.stdout_mode = process::Stream::Null;
    options.stderr_mode = process::Stream::Pipe;
    std::string error;
    auto child = process::spawn({launchctl_path, "kickstart", target}, options, &error);
    if (!child) {
        return system_failure(0, "no se pudo ejecutar launchctl (" + error + ").");
    }
    // Read to the end before waiting: a child blocked on a full stderr pipe would never exit.
    std::string err = process::read_all_and_close(child->take_stderr_fd());
    process::Termination end = child->wait();
    if (end.success()) {
        return {};
    }
    std::string said(text::trim_white_space(text::to_valid_utf8(err)));
    if (!said.empty()) {
        return Error{ErrorKind::Other, "launchctl dijo «" + said + "»."};
    }
    return Error{ErrorKind::Other, end.describe("launchctl") + "."};
}

} // namespace tramil
