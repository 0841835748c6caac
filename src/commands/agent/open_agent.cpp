/*
 * Opens a coding agent in Terminal on a session prompt by way of a generated shell script. The
 * first open_agent decodes the call and passes the Launch to the second, which checks in turn the
 * caller, the session name, the user folders, the prompt, the work folder, the tool and the
 * quoting. The script is built and handed to launch_in_terminal once these have passed. Refusals
 * that go through `rejected` are also logged; the caller check, unknown user folders and a failed
 * launch return their error without that log line.
 */
#include "commands/agent/open_agent.hpp"

#include "base/log.hpp"
#include "commands/agent/prompt_file.hpp"
#include "commands/agent/session_name.hpp"
#include "commands/caller_check.hpp"
#include "commands/launchers/launch_script.hpp"
#include "commands/launchers/launcher_files.hpp"
#include "commands/launchers/quoting.hpp"
#include "commands/launchers/terminal_launch.hpp"
#include "commands/shell_env.hpp"
#include "panel/installation_record.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tramil {
namespace {

desktop::Reply rejected(const LauncherError& error) {
    log::log_line("Producir: rechazado (" + error.name() + ")");
    return rejection(error.message());
}

// The error_code overload does not throw on a path that cannot be examined: it returns false, so
// such a path counts as no folder, like an absent one.
bool is_existing_folder(const std::optional<std::string>& path) {
    std::error_code ec;
    return path && std::filesystem::is_directory(*path, ec);
}

// Shell-quoted forms for pasting into script lines. The raw work folder still travels beside them,
// because build_launch_script quotes that one itself and would otherwise quote it twice.
struct QuotedParts {
    std::string work_folder;
    std::string tool;
    std::string prompt;
};

std::optional<QuotedParts> quote_parts(const std::string& work_folder, const std::string& tool,
                                       const std::string& prompt) {
    auto work = launcher_quote(work_folder);
    auto quoted_tool = launcher_quote(tool);
    auto quoted_prompt = launcher_quote(prompt);
    if (!work || !quoted_tool || !quoted_prompt) {
        return std::nullopt;
    }
    return QuotedParts{*work, *quoted_tool, *quoted_prompt};
}

LaunchRequest agent_request(const QuotedParts& quoted, const std::string& work_folder,
                            const std::string& path_value, Agent agent, bool bypass, bool dry_run) {
    // The flag carries its own leading space, so without bypass nothing is left between the tool
    // and the prompt argument but one space.
    std::string flag = bypass ? " " + std::string(bypass_flag(agent)) : std::string();
    // The shell reads the prompt when the launcher runs, not here. With quoted tool T, quoted
    // prompt P and no bypass the command is T "$(cat P)"; the double quotes keep the whole text
    // one argument, which is why find_prompt limits its size.
    std::string command = quoted.tool + flag + " \"$(cat " + quoted.prompt + ")\"";
    LaunchRequest request;
    request.title = std::string(AGENT_TITLE);
    request.path_value = path_value;
    request.work_folder = work_folder;
    // Checks run before the launcher removes itself, so an unreadable prompt ends the script with
    // its file still in place.
    request.checks = {"[ -r " + quoted.prompt +
                      " ] || { echo 'No se puede leer el prompt.'; exit 1; }"};
    request.command = command;
    // The command is quoted once more for printf, so that a dry run prints it literally; unquoted,
    // its $(cat ...) would be expanded.
    request.dry_run_lines = {
        "echo 'PRUEBA (TRAMIL_AGENT_DRYRUN=1): no se lanza ningún agente.'",
        "echo 'Carpeta de trabajo:' " + quoted.work_folder,
        "echo 'Se ejecutaría:'",
        "printf '  %s\\n' " + shell_quote(command),
        "echo '--- principio del prompt ---'",
        "head -n 16 " + quoted.prompt,
        "echo '--- (sigue) ---'",
    };
    request.dry_run = dry_run;
    return request;
}

} // namespace

// A two-way choice: any value other than Claude gets the second flag, so a further agent would
// need a case of its own here.
std::string_view bypass_flag(Agent agent) {
    return agent == Agent::Claude ? "--permission-mode bypassPermissions"
                                  : "--dangerously-bypass-approvals-and-sandbox";
}

desktop::Reply open_agent(const PanelAddress& panel, const desktop::CommandCall& call) {
    return decode_and_run(OPEN_AGENT, panel, call, decode_launch, open_agent);
}

desktop::Reply open_agent(const PanelAddress& panel, std::string_view caller_url,
                          const Launch& launch) {
    using Kind = LauncherError::Kind;
    if (Result<void> admitted = check_panel_caller(panel, caller_url); !admitted) {
        return std::move(admitted).error();
    }
    // The name alone picks the agent: 2025-03-14-091500-claude-guion-del-video.md selects Claude.
    // This also has to precede find_prompt, which expects a valid session name.
    std::optional<Agent> agent = session_agent(launch.session);
    if (!agent) {
        return rejected(LauncherError(Kind::Name));
    }
    std::optional<UserFolders> folders = user_folders();
    if (!folders) {
        return rejection("No se sabe cuál es la carpeta de usuario.");
    }
    Note note = read_installation_record(folders->home);

    auto prompt = find_prompt(note.sessions, launch.session);
    if (const auto* error = std::get_if<LauncherError>(&prompt)) {
        return rejected(*error);
    }
    // Refers into `prompt`, which must stay alive and unchanged as long as the path is used.
    const std::string& prompt_path = std::get<std::string>(prompt);

    // Also guarantees that `workdir` holds a value, which the dereferences below rely on.
    if (!is_existing_folder(note.workdir)) {
        return rejected(LauncherError(Kind::NoWorkDir));
    }
    std::optional<std::string> tool = find_agent_tool(*agent, folders->home);
    if (!tool) {
        return rejected(LauncherError::not_installed(*agent));
    }
    bool dry_run = dry_run_requested();
    // No answer from the shell does not stop the launch: the empty optional goes on to
    // launcher_path_value, and the log line records it.
    std::optional<std::string> shell_answer = shell_path();
    std::string path_value = launcher_path_value(tool, folders->home, shell_answer);

    auto quoted = quote_parts(*note.workdir, *tool, prompt_path);
    if (!quoted) {
        return rejected(LauncherError(Kind::Path));
    }
    auto script = build_launch_script(
        agent_request(*quoted, *note.workdir, path_value, *agent, launch.bypass, dry_run));
    if (const auto* error = std::get_if<LauncherError>(&script)) {
        return rejected(*error);
    }

    // The callback captures locals by reference, so it must not be kept beyond this call.
    Result<void> launched = launch_in_terminal(
        launchers_folder(*folders), std::get<std::string>(script),
        [&](const std::string& launcher_path) {
            log::log_line("Producir: " + std::string(agent_display_name(*agent)) + " con " +
                          launch.session + (launch.bypass ? ", sin pedir permisos" : "") +
                          (dry_run ? ", EN PRUEBA: no se lanza" : "") +
                          (shell_answer
                               ? ""
                               : ", sin el PATH de la shell (no contestó): carpetas habituales") +
                          " (" + launcher_path + ")");
        });
    if (!launched) {
        return std::move(launched).error();
    }
    std::string reply = std::string(agent_display_name(*agent)) + " abierto en Terminal" +
                        (dry_run ? " (prueba: no se lanza)" : "") + ".";
    // Dumped as a JSON string, so the reply body is quoted and escaped text, not bare words.
    return desktop::Reply(nlohmann::json(reply).dump());
}

} // namespace tramil
