#include "commands/login/login_command.hpp"

#include "base/log.hpp"
#include "commands/caller_check.hpp"
#include "commands/launchers/launch_script.hpp"
#include "commands/launchers/launcher_error.hpp"
#include "commands/launchers/launcher_files.hpp"
#include "commands/launchers/quoting.hpp"
#include "commands/launchers/terminal_launch.hpp"
#include "commands/shell_env.hpp"
#include "panel/installation_record.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

namespace tramil {
namespace {

desktop::Reply rejected(const LauncherError& error) {
    log::log_line("Conectar TikTok: rechazado (" + error.name() + ")");
    return rejection(error.message());
}

Result<Login> login_from(simdjson::dom::element value) {
    if (simdjson::dom::object object; value.get_object().get(object) == simdjson::SUCCESS) {
        std::optional<std::string> alias;
        for (auto field : object) {
            if (field.key != "alias") {
                continue;
            }
            if (alias) {
                return argument_rejection(ArgumentProblem::Twice, "login.alias");
            }
            alias = string_of(field.value);
            if (!alias) {
                return argument_rejection(ArgumentProblem::NotString, "login.alias");
            }
        }
        if (!alias) {
            return argument_rejection(ArgumentProblem::Missing, "login.alias");
        }
        return Login{std::move(*alias)};
    }
    if (simdjson::dom::array array; value.get_array().get(array) == simdjson::SUCCESS) {
        std::vector<simdjson::dom::element> items(array.begin(), array.end());
        if (items.size() != 1) {
            return argument_rejection(ArgumentProblem::ArrayLength, "login", "un elemento");
        }
        std::optional<std::string> alias = string_of(items[0]);
        if (!alias) {
            return argument_rejection(ArgumentProblem::NotString, "login[0]");
        }
        return Login{std::move(*alias)};
    }
    return argument_rejection(ArgumentProblem::NotObjectOrArray, "login");
}

bool is_lower_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

Result<Login> decode_login(std::string_view args_json) {
    return decode_argument<Login>(args_json, "login", login_from);
}

bool is_valid_alias(std::string_view alias) {
    if (alias.empty() || alias.size() > ALIAS_MAX || !is_lower_or_digit(alias.front())) {
        return false;
    }
    for (char c : alias) {
        if (!is_lower_or_digit(c) && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

desktop::Reply open_login(const PanelAddress& panel, const desktop::CommandCall& call) {
    return decode_and_run(OPEN_LOGIN, panel, call, decode_login, open_login);
}

desktop::Reply open_login(const PanelAddress& panel, std::string_view caller_url,
                          const Login& login) {
    using Kind = LauncherError::Kind;
    if (Result<void> admitted = check_panel_caller(panel, caller_url); !admitted) {
        return std::move(admitted).error();
    }
    if (!is_valid_alias(login.alias)) {
        return rejected(LauncherError(Kind::Alias));
    }
    std::optional<UserFolders> folders = user_folders();
    if (!folders) {
        return rejection("No se sabe cuál es la carpeta de usuario.");
    }
    Note note = read_installation_record(folders->home);
    std::error_code ec;
    if (!note.project || !std::filesystem::is_directory(*note.project, ec)) {
        return rejected(LauncherError(Kind::NoProject));
    }
    bool dry_run = dry_run_requested();
    std::string path_value = launcher_path_value(std::nullopt, folders->home, shell_path());
    std::optional<std::string> npm = find_npm(path_value);
    if (!npm) {
        return rejected(LauncherError(Kind::NoNpm));
    }
    std::optional<std::string> quoted_npm = launcher_quote(*npm);
    if (!quoted_npm) {
        return rejected(LauncherError(Kind::Path));
    }
    std::string command = *quoted_npm + " run login -- " + shell_quote(login.alias);
    LaunchRequest request;
    request.title = "Conectar TikTok";
    request.path_value = path_value;
    request.work_folder = *note.project;
    request.command = command;
    request.dry_run_lines = {
        "echo 'PRUEBA (TRAMIL_AGENT_DRYRUN=1): no se inicia ninguna sesión.'",
        "echo 'Se ejecutaría:'",
        "printf '  %s\\n' " + shell_quote(command),
    };
    request.dry_run = dry_run;
    auto script = build_launch_script(request);
    if (const auto* error = std::get_if<LauncherError>(&script)) {
        return rejected(*error);
    }

    Result<void> launched = launch_in_terminal(
        launchers_folder(*folders), std::get<std::string>(script), [&](const std::string&) {
            log::log_line("Conectar TikTok: alias " + login.alias +
                          (dry_run ? ", EN PRUEBA: no se inicia sesión" : ""));
        });
    if (!launched) {
        return std::move(launched).error();
    }
    return desktop::Reply(nlohmann::json(std::string(LOGIN_REPLY)).dump());
}

} // namespace tramil
