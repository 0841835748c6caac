#include "app/command_table.hpp"

#include "boot/boot_commands.hpp"
#include "commands/agent/open_agent.hpp"
#include "commands/caller_check.hpp"
#include "commands/login/login_command.hpp"
#include "commands/reveal/show_in_finder.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"

namespace tramil {
namespace {

using desktop::CommandThread;

using PanelCommand = desktop::Reply (*)(const PanelAddress&, const desktop::CommandCall&);

// A command of the panel's pages, given the panel address in force at each call.
template <PanelCommand run> desktop::CommandHandler panel_command(Registry& registry) {
    return [&registry](const desktop::CommandCall& call) -> desktop::Reply {
        BootState* boot_state = registry.boot_state();
        if (boot_state == nullptr) {
            return rejection(std::string(PANEL_ONLY_MESSAGE));
        }
        return run(boot_state->panel_address, call);
    };
}

// The boot page's commands answer at once on the main thread; the panel's block while child
// processes run, so they run on the bridge's workers.
constexpr CommandEntry COMMANDS[] = {
    {BOOT_STATUS, CommandThread::Main, NO_ARGUMENTS, "local", boot_status_handler},
    {RETRY, CommandThread::Main, NO_ARGUMENTS, "local", retry_handler},
    {SHOW_IN_FINDER, CommandThread::Worker, {"target"}, "panel", panel_command<show_in_finder>},
    {OPEN_AGENT, CommandThread::Worker, {"launch"}, "panel", panel_command<open_agent>},
    {OPEN_LOGIN, CommandThread::Worker, {"login"}, "panel", panel_command<open_login>},
};

} // namespace

std::span<const CommandEntry> command_table() {
    return COMMANDS;
}

std::vector<desktop::Command> registered_commands(Registry& registry) {
    std::vector<desktop::Command> commands;
    for (const CommandEntry& entry : COMMANDS) {
        commands.push_back({std::string(entry.name), entry.thread, entry.handler(registry)});
    }
    return commands;
}

} // namespace tramil
