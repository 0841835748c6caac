// The commands that pages may call, one row each. The desktop layer registers them from here;
// the unit tests hold to it the permission files (permissions/app-acl.json and the capabilities'
// lists), the capabilities' rule and the substitute panel's buttons, and the end-to-end tests
// press the buttons that panel's page shows.
#pragma once

#include "desktop/desktop.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace tramil {

class Registry;

// What a command reads from the page's arguments object: one member, or nothing at all (the
// arguments are then an object whose members it does not read).
struct CommandArguments {
    std::string_view member; // "target"; empty when it takes none

    bool operator==(const CommandArguments&) const = default;
};

inline constexpr CommandArguments NO_ARGUMENTS{};

struct CommandEntry {
    // Snake case; its permissions are "allow-" and "deny-" and the name in kebab case.
    std::string_view name;
    desktop::CommandThread thread;
    CommandArguments arguments;
    // The capability (capabilities/<identifier>.json) whose pages may call it, the only one.
    std::string_view capability;
    // Its handler, reaching the shared state through `registry`.
    desktop::CommandHandler (*handler)(Registry& registry);
};

std::span<const CommandEntry> command_table();

// The table's commands with their handlers, in its order, as the desktop layer registers them.
std::vector<desktop::Command> registered_commands(Registry& registry);

} // namespace tramil
