/*
 * Builds the launcher's text line by line, in the order the shell has to run it. The PATH value
 * and the work folder are checked before anything is written, and quoted here. The checks, command
 * and dry-run lines are inserted as given, so the caller must already have quoted what they
 * contain.
 */
#include "commands/launchers/launch_script.hpp"

#include "base/environment.hpp"
#include "commands/launchers/quoting.hpp"
#include "platform/text/unicode.hpp"

#include <cstdlib>
#include <string_view>

namespace tramil {

bool dry_run_requested() {
    return environment().agent_dryrun == "1";
}

std::variant<std::string, LauncherError> build_launch_script(const LaunchRequest& request) {
    const LauncherError path_error(LauncherError::Kind::Path);
    if (!text::is_valid_utf8(request.path_value) || has_control_character(request.path_value)) {
        return path_error;
    }
    auto work_folder = launcher_quote(request.work_folder);
    if (!work_folder) {
        return path_error;
    }
    std::string script;
    auto line = [&script](std::string_view text) {
        script += text;
        script += '\n';
    };
    line("#!/bin/sh");
    // The title is not quoted: it must be a single line, or what follows the line break would run
    // as a command.
    line("# Tramil: «" + request.title + "». Hecho por la app; se borra a sí mismo al arrancar.");
    line("PATH=" + shell_quote(request.path_value) + "; export PATH");
    line(R"([ -n "${LANG:-}${LC_ALL:-}" ] || { LANG=en_US.UTF-8; export LANG; })");
    // For /x/producir-12-3.command, `me` becomes producir-12-3, and the case below looks at 12-3.
    line(R"(me=${0##*/}; me=${me%.command})");
    line(R"(case ${TERM_PROGRAM:-}:${me#producir-} in)");
    // Does nothing when the remainder is empty or holds anything but digits and hyphens, which
    // keeps quotes out of the AppleScript text below.
    line(R"(  Apple_Terminal:|Apple_Terminal:*[!0-9-]*) ;;)");
    // The test demands that the producir- prefix was really there. The deletion runs in the
    // background with HUP ignored, so it does not delay the launcher or end when its window
    // closes.
    line(
        R"(  Apple_Terminal:*) [ "$me" != "${me#producir-}" ] && (trap '' HUP; /usr/bin/osascript -e "tell application \"Terminal\" to delete settings set \"$me\"" >/dev/null 2>&1 &) ;;)");
    line("esac");
    line("cd " + *work_folder + " || { echo 'No existe la carpeta de trabajo.'; exit 1; }");
    for (const std::string& check : request.checks) {
        line(check);
    }
    // Has to precede exec, which replaces the shell so that no later line would run. It follows
    // cd, so $0 must be an absolute path.
    line(R"(rm -f -- "$0" "${0%.command}.terminal")");
    if (request.dry_run) {
        for (const std::string& dry_line : request.dry_run_lines) {
            line(dry_line);
        }
    } else {
        line("exec " + request.command);
    }
    return script;
}

} // namespace tramil
