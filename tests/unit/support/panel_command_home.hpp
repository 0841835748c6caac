// A temporary HOME for the panel commands: quiet zsh start-up files (so the PATH probe answers
// at once), an installation record written on request, and the tool table's `open` replaced by a
// recording fake whose exit status the test chooses.
#pragma once

#include "base/identity.hpp"
#include "panel/panel_address.hpp"
#include "platform/tools.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tramil::testing {

inline constexpr const char* PANEL_PAGE = "http://localhost:3460/";

inline PanelAddress default_panel() {
    return resolve_panel_address(std::nullopt).address;
}

class PanelCommandHome {
  public:
    PanelCommandHome() : env_home_("HOME", home_.path().string()) {
        for (const char* name : {".zshenv", ".zprofile", ".zshrc", ".zlogin"}) {
            write_file(home_ / name, "");
        }
        std::filesystem::create_directories(fakes_.path());
        // Each call: the argument count, then the arguments, all NUL-terminated.
        write_file(fakes_ / "open", "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '" +
                                        (fakes_ / "calls").string() + "'\nexit \"$(cat '" +
                                        (fakes_ / "status").string() +
                                        "' 2>/dev/null || echo 0)\"\n");
        std::filesystem::permissions(fakes_ / "open", std::filesystem::perms::owner_all);
        tools::set_helper_folder(fakes_.path());
    }
    ~PanelCommandHome() { tools::set_helper_folder(std::nullopt); }
    PanelCommandHome(const PanelCommandHome&) = delete;
    PanelCommandHome& operator=(const PanelCommandHome&) = delete;

    std::filesystem::path home() const { return home_.path(); }
    std::filesystem::path support() const {
        return home_ / "Library" / "Application Support" / std::string(APPLICATION_ID);
    }
    std::filesystem::path launchers() const { return support() / "lanzadores"; }

    void write_record(const nlohmann::json& record) const {
        write_file(support() / "instalacion.json", record.dump());
    }

    // The exit status of the next calls of `open`.
    void set_open_status(int status) const {
        write_file(fakes_ / "status", std::to_string(status));
    }
    // The `open` helper's path, for a test that removes it.
    std::filesystem::path open_helper() const { return fakes_ / "open"; }

    // The argument vectors `open` was called with, oldest first.
    std::vector<std::vector<std::string>> open_calls() const {
        std::string data = read_file(fakes_ / "calls");
        std::vector<std::string> tokens;
        for (std::size_t start = 0, end; (end = data.find('\0', start)) != std::string::npos;
             start = end + 1) {
            tokens.push_back(data.substr(start, end - start));
        }
        std::vector<std::vector<std::string>> calls;
        for (std::size_t i = 0; i < tokens.size();) {
            std::size_t count = std::stoul(tokens[i++]);
            calls.emplace_back(tokens.begin() + i, tokens.begin() + i + count);
            i += count;
        }
        return calls;
    }

    // Every regular file and link under HOME (relative paths), the zsh files excepted.
    std::vector<std::string> files() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
            if (!entry.is_directory() || entry.is_symlink()) {
                std::string relative = std::filesystem::relative(entry.path(), home_.path());
                if (!relative.starts_with(".z")) {
                    found.push_back(relative);
                }
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    TempDir home_;
    TempDir fakes_;
    ScopedEnv env_home_;
};

} // namespace tramil::testing
