// The process environment, read once: at start-up, on the main thread, before any other thread
// runs. Code reads these values instead of calling getenv (which races with setenv); the one
// change to the running process's environment is process::set_own_variable, made before any
// other thread starts and kept from children. A fresh copy of the program gets the environment
// built for it (environment_with).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramil {

struct Environment {
    std::optional<std::string> home;         // HOME
    std::optional<std::string> panel_url;    // PANEL_URL
    std::optional<std::string> restarts;     // TRAMIL_RESTARTS
    std::optional<std::string> agent_dryrun; // TRAMIL_AGENT_DRYRUN
    std::optional<std::string> agent_prueba; // TRAMIL_AGENT_PRUEBA
    std::optional<std::string> libexec_dir;  // TRAMIL_LIBEXEC_DIR
    // The running executable (/proc/self/exe as it was at start); empty when it cannot be named.
    std::filesystem::path executable;
    // Every variable, "NAME=value", in the order the process got them.
    std::vector<std::string> variables;

    // The value of the variable `name` among `variables` (a view into them); the first of
    // repeated entries wins, as it does for getenv. For the variables that only one layer reads.
    std::optional<std::string_view> variable(std::string_view name) const;
};

// Reads the process environment as it is now.
Environment read_environment();

// A HOME that Tramil can keep its files in: an absolute path to a folder that exists. Unset,
// empty, relative or anything else is no home, and nothing of Tramil's own is kept.
bool is_usable_home(const std::optional<std::string>& home);

// The environment as last loaded; loaded on first use.
const Environment& environment();

// Loads the process environment into environment(). Start-up calls it first thing; tests call it
// after changing a variable, while no other thread runs.
void load_environment();

// The loaded variables with `name` set to `value` (replaced where it was, appended otherwise), for
// the environment of a fresh copy of the program.
std::vector<std::string> environment_with(std::string_view name, std::string_view value);

} // namespace tramil
