// The last steps of a Terminal command: a launcher, the settings file that runs it, and Terminal
// opening them.
#pragma once

#include "base/result.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tramil {

// Writes `script` to a fresh launcher in `folder` and the Terminal settings that run it, hands
// the launcher's path to `before_opening`, then has Terminal open them. On a failure the error is
// the rejection that names the step that failed.
Result<void>
launch_in_terminal(const std::string& folder, std::string_view script,
                   const std::function<void(const std::string& launcher_path)>& before_opening);

} // namespace tramil
