// Writing launchers and the Terminal settings files that run them, in a private folder that is
// swept of day-old leftovers at every write.
#pragma once

#include "base/result.hpp"
#include "panel/installation_record.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace tramil {

inline constexpr std::chrono::seconds LAUNCHER_STALE_AGE{86400};
inline constexpr int LAUNCHER_ATTEMPTS = 100;

// support/lanzadores
std::string launchers_folder(const UserFolders& folders);

// producir-<milliseconds since the epoch>-<process id>-<attempt>.command
std::string launcher_file_name(std::chrono::system_clock::time_point request_time, int attempt);

// Creates `folder` (mode 0700), sweeps stale launchers and settings files out of it, and writes
// `script` to a fresh launcher of mode 0700. Returns the launcher's path; a failure is a System
// error (EEXIST when no launcher name is free).
Result<std::string> write_launcher(const std::string& folder, std::string_view script,
                                   std::chrono::system_clock::time_point request_time);

// The settings document that has Terminal run `launcher_path` (which must be a valid launcher
// path; see write_terminal_settings).
std::string terminal_settings_document(std::string_view launcher_path);

// Writes the settings file (mode 0600) beside the launcher: the same name with the extension
// "terminal". Returns its path; a failure is a System error (EINVAL for a launcher path that is
// not valid).
Result<std::string> write_terminal_settings(const std::string& launcher_path);

} // namespace tramil
