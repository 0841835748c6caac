// The launcher: a one-shot /bin/sh script that sets up PATH and the language, has Terminal forget
// the settings set it was started from, changes to the work folder, deletes itself and its
// settings file, and then execs the command (or, in a dry run, only prints what it would run).
#pragma once

#include "commands/launchers/launcher_error.hpp"

#include <string>
#include <variant>
#include <vector>

namespace tramil {

struct LaunchRequest {
    std::string title;      // shown in the script's comment line
    std::string path_value; // assigned to PATH
    std::string work_folder;
    std::vector<std::string> checks; // lines run before the self-removal
    std::string command;             // run with exec
    std::vector<std::string> dry_run_lines;
    bool dry_run = false;
};

// True exactly when TRAMIL_AGENT_DRYRUN is the one-character text "1": launchers then only show
// what they would run.
bool dry_run_requested();

// The script text, or the `Path` error when the PATH value holds a control character or the work
// folder cannot be quoted.
std::variant<std::string, LauncherError> build_launch_script(const LaunchRequest& request);

} // namespace tramil
