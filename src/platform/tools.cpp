/*
 * Decides which program file to run for a tool. On macOS tool_path() returns fixed system paths;
 * elsewhere it joins the tool's name to helper_folder(), which takes the override first, then the
 * environment's folder, then the default. The mutex guards the override.
 */
#include "platform/tools.hpp"

#include "base/environment.hpp"

#include <mutex>
#include <system_error>

namespace tramil::tools {
namespace {

std::mutex override_mutex;
std::optional<std::filesystem::path> override_folder;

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
        // The path is copied out under the lock, which is released before the environment and the
        // disk are consulted.
        std::lock_guard lock(override_mutex);
        if (override_folder) {
            return *override_folder;
        }
    }
    const Environment& env = environment();
    if (env.libexec_dir && !env.libexec_dir->empty()) {
        return *env.libexec_dir;
    }
    return default_helper_folder(env.executable.parent_path());
}

std::filesystem::path default_helper_folder(const std::filesystem::path& executable_folder) {
    std::filesystem::path build_tree = executable_folder / "libexec" / "tramil";
    std::error_code ec;
    // With `ec` a failed lookup does not throw; it counts as no build tree.
    if (std::filesystem::is_directory(build_tree, ec)) {
        return build_tree;
    }
    return executable_folder.parent_path() / "libexec" / "tramil";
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

// An empty optional drops the override again.
void set_helper_folder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(override_mutex);
    override_folder = std::move(folder);
}

} // namespace tramil::tools
