// The one table of the command-line tools the application runs. On macOS they are the system's
// own; on Linux they are our helper programs, which accept the same arguments and do the Linux
// equivalent: in <prefix>/libexec/tramil for an installed <prefix>/bin/tramil, and in
// libexec/tramil beside the executable in the build tree.
//
// The helper folder can be replaced: by set_helper_folder() (unit tests), or by the environment
// variable TRAMIL_LIBEXEC_DIR (end-to-end tests put recording fakes there). The setter wins over
// the variable. Neither has any effect on macOS.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tramil::tools {

enum class Tool { Launchctl, Open };

// The helper's file name: "launchctl", "open".
std::string_view tool_name(Tool tool);

// The path to run for `tool`.
std::string tool_path(Tool tool);

// The folder that holds the Linux helpers, as tool_path() uses it now.
std::filesystem::path helper_folder();

// Where the helpers are for an executable in `executable_folder`: its libexec/tramil when that
// folder exists (the build tree), else ../libexec/tramil (an installed tree).
std::filesystem::path default_helper_folder(const std::filesystem::path& executable_folder);

// Replaces the helper folder for this process; nothing restores the default.
void set_helper_folder(std::optional<std::filesystem::path> folder);

} // namespace tramil::tools
