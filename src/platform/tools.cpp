#include "platform/tools.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace tramil::tools {
namespace {

std::mutex override_mutex;
std::optional<std::filesystem::path> override_folder;

std::filesystem::path executable_folder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return exe.parent_path();
}

} // namespace

std::string_view tool_name(Tool tool) {
    switch (tool) {
    case Tool::Launchctl:
        return "launchctl";
    case Tool::Open:
        return "open";
    }
    return {};
}

std::filesystem::path helper_folder() {
    {
        std::lock_guard lock(override_mutex);
        if (override_folder) {
            return *override_folder;
        }
    }
    if (const char* env = std::getenv("TRAMIL_LIBEXEC_DIR"); env != nullptr && *env != '\0') {
        return env;
    }
    return executable_folder() / "libexec" / "tramil";
}

std::string tool_path(Tool tool) {
#if defined(__APPLE__)
    switch (tool) {
    case Tool::Launchctl:
        return "/bin/launchctl";
    case Tool::Open:
        return "/usr/bin/open";
    }
    return {};
#else
    return (helper_folder() / tool_name(tool)).string();
#endif
}

void set_helper_folder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(override_mutex);
    override_folder = std::move(folder);
}

} // namespace tramil::tools
