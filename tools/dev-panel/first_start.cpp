/*
 * Lays down the demo installation on disk: sample videos, prompts, the project file, the work
 * folder and finally the installation record. prepare_first_start stops at the first failure and
 * returns its reason, without removing what it has already made. A later call can pick up from
 * there, because files that exist are left alone.
 */
#include "first_start.hpp"

#include "demo_catalogue.hpp"
#include "panel/installation_record.hpp"
#include "safe_file.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tramil::dev_panel {
namespace {

// An existing folder is not an error for create_directories, so repeated starts succeed. The
// error_code overload reports failure through `ec`, not by throwing a filesystem error.
std::optional<std::string> make_folder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        return "no se pudo crear la carpeta " + path + ": " + ec.message();
    }
    return std::nullopt;
}

// The login script only echoes a line, so running it signs in nowhere.
std::string package_json() {
    nlohmann::ordered_json package = {
        {"name", "panel-sustituto"},
        {"private", true},
        {"scripts", {{"login", "echo Inicio de sesión de prueba en TikTok para la cuenta"}}},
    };
    return package.dump(2) + "\n";
}

std::string installation_record(const DemoLayout& layout) {
    nlohmann::ordered_json record = {
        {"service", AGENT_LABEL},    {"library", layout.library},   {"project", layout.project},
        {"workdir", layout.workdir}, {"sessions", layout.sessions},
    };
    return record.dump(2) + "\n";
}

} // namespace

// An empty optional means success; `result` is written only in that case.
std::optional<std::string> prepare_first_start(const DemoLayout& layout, FirstStart& result) {
    for (const auto& channel : demo_channels()) {
        for (const auto& video : channel.videos) {
            std::string content = "vídeo de prueba: " + std::string(video.title) + "\n";
            if (auto failure =
                    create_file_once(video_path(layout, channel.name, video.file), content)) {
                return failure;
            }
        }
    }
    if (auto failure =
            create_file_once(join_path(layout.sessions, CLAUDE_PROMPT), CLAUDE_PROMPT_TEXT)) {
        return failure;
    }
    if (auto failure =
            create_file_once(join_path(layout.sessions, CODEX_PROMPT), CODEX_PROMPT_TEXT)) {
        return failure;
    }
    if (auto failure =
            create_file_once(join_path(layout.project, "package.json"), package_json())) {
        return failure;
    }
    if (auto failure = make_folder(layout.workdir)) {
        return failure;
    }
    // The record comes last because it names the folders above: a start that fails earlier does
    // not add a record pointing at a half-made installation.
    Written outcome = Written::AlreadyThere;
    if (auto failure = create_file_once(layout.record, installation_record(layout), &outcome)) {
        return failure;
    }
    result.record_written = outcome == Written::Created;
    return std::nullopt;
}

} // namespace tramil::dev_panel
