// The one table of the command-line tools the application runs. On macOS they are the system's
// own; on Linux they are our helper programs in <folder of the running executable>/libexec/tramil,
// which accept the same arguments and do the Linux equivalent.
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

// Replaces the helper folder for this process; nothing restores the default.
void set_helper_folder(std::optional<std::filesystem::path> folder);

} // namespace tramil::tools
