/*
 * Keeps a snapshot of the process environment and answers from that copy. One walk over environ
 * fills both the named fields and the full list of entries, and load_environment replaces the
 * snapshot that environment() refers to. environment_with derives a changed list and leaves the
 * snapshot untouched.
 */
#include "base/environment.hpp"

#include <algorithm>
#include <system_error>

extern char** environ;

namespace tramil {
namespace {

// Assigning to this object replaces its strings, so a view obtained from variable() must not be
// used after a later load_environment.
Environment& loaded() {
    static Environment value = read_environment();
    return value;
}

// The value of NAME in a "NAME=value" entry, or nothing when the entry is of another variable.
std::optional<std::string> value_of(std::string_view entry, std::string_view name) {
    // The size test keeps the index in range, and the '=' test stops HOME from matching
    // "HOMEPAGE=x". "HOME=" yields an empty string, which differs from nothing.
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
        return std::string(entry.substr(name.size() + 1));
    }
    return std::nullopt;
}

} // namespace

bool is_usable_home(const std::optional<std::string>& home) {
    if (!home || home->empty() || home->front() != '/') {
        return false;
    }
    // With an error code, a path that cannot be examined gives false instead of an exception.
    std::error_code ec;
    return std::filesystem::is_directory(*home, ec);
}

Environment read_environment() {
    Environment env;
    const std::pair<std::string_view, std::optional<std::string>*> wanted[] = {
        {"HOME", &env.home},
        {"PANEL_URL", &env.panel_url},
        {"TRAMIL_RESTARTS", &env.restarts},
        {"TRAMIL_AGENT_DRYRUN", &env.agent_dryrun},
        {"TRAMIL_AGENT_PRUEBA", &env.agent_prueba},
        {"TRAMIL_LIBEXEC_DIR", &env.libexec_dir},
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        env.variables.emplace_back(text);
        for (const auto& [name, field] : wanted) {
            // The first of duplicate entries wins, as it does for getenv.
            if (!*field) {
                if (std::optional<std::string> value = value_of(text, name)) {
                    *field = std::move(value);
                }
            }
        }
    }
    std::error_code ec;
    env.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        env.executable.clear();
    }
    return env;
}

std::optional<std::string_view> Environment::variable(std::string_view name) const {
    for (const std::string& entry : variables) {
        std::string_view text(entry);
        // Same match as value_of, but the result points into the stored entry instead of copying
        // it.
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
            return text.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

const Environment& environment() {
    return loaded();
}

void load_environment() {
    loaded() = read_environment();
}

std::vector<std::string> environment_with(std::string_view name, std::string_view value) {
    std::vector<std::string> variables;
    std::string entry = std::string(name) + "=" + std::string(value);
    bool placed = false;
    for (const std::string& variable : environment().variables) {
        // The first match is replaced in place and later duplicates are dropped: setting A to 9 in
        // A=1, B=2, A=3 gives A=9, B=2.
        if (value_of(variable, name)) {
            if (!placed) {
                variables.push_back(entry);
                placed = true;
            }
            continue;
        }
        variables.push_back(variable);
    }
    if (!placed) {
        variables.push_back(std::move(entry));
    }
    return variables;
}

} // namespace tramil
