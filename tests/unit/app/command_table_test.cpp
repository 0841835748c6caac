// The command table's rows as their commands have them: the thread each runs on, the argument
// each reads, and the panel's commands refused until set-up has registered the shared state.
#include "app/command_table.hpp"
#include "panel/panel_address.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "support/boot_state_for.hpp"
#include "support/fake_desktop.hpp"
#include "support/log_capture.hpp"
#include "support/panel_command_home.hpp"
#include "support/result_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace tramil {
namespace {

using ::testing::ElementsAre;
using tramil::testing::LogCapture;
using tramil::testing::PANEL_PAGE;

TEST(CommandTable, TheBootPagesCommandsRunOnTheMainThreadAndThePanelsOnWorkers) {
    // The boot page's commands answer at once; the panel's wait for the programs they start.
    const std::map<std::string_view, desktop::CommandThread> thread_of = {
        {"local", desktop::CommandThread::Main},
        {"panel", desktop::CommandThread::Worker},
    };
    std::map<std::string_view, int> rows_of;
    for (const CommandEntry& entry : command_table()) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(thread_of.contains(entry.capability)) << entry.capability;
        EXPECT_EQ(entry.thread, thread_of.at(entry.capability));
        ++rows_of[entry.capability];
    }
    EXPECT_GT(rows_of["local"], 0);
    EXPECT_GT(rows_of["panel"], 0);
}

// The arguments that the command of `entry` refuses for their shape, and the refusal.
std::pair<std::string, std::string> misshapen_arguments(const CommandEntry& entry) {
    const std::string start = "Argumentos no válidos para " + std::string(entry.name) + ": ";
    if (entry.arguments == NO_ARGUMENTS) {
        return {"[]", start + "no son un objeto JSON."};
    }
    return {"{}", start + "falta «" + std::string(entry.arguments.member) + "»."};
}

TEST(CommandTable, EachPanelCommandReadsTheArgumentItsRowNames) {
    LogCapture log;
    testing::FakeBackend windowless;
    Registry registry;
    registry.attach(windowless);
    auto boot_state =
        std::make_unique<BootState>(testing::boot_state_for(std::nullopt).boot_page,
                                    resolve_panel_address(std::nullopt).address, true);
    set_phase(*boot_state, BootPhase::Waiting);
    registry.register_boot_state(std::move(boot_state));

    std::vector<desktop::Command> commands = registered_commands(registry);
    ASSERT_EQ(commands.size(), command_table().size());
    int tried = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const CommandEntry& entry = command_table()[i];
        if (entry.capability != "panel") {
            continue; // the boot page's commands read nothing of their arguments
        }
        SCOPED_TRACE(entry.name);
        auto [args, refusal] = misshapen_arguments(entry);
        desktop::Reply reply = commands[i].handler({PANEL_PAGE, args});
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(text_of(reply), refusal);
        ++tried;
    }
    EXPECT_GT(tried, 0);
    // Refused before doing anything.
    EXPECT_THAT(log.messages(), ElementsAre("panel http://localhost:3460: waiting"));
}

TEST(CommandTable, ThePanelsCommandsAreRefusedBeforeSetUpHasRegisteredTheSharedState) {
    LogCapture log;
    Registry registry;
    std::vector<desktop::Command> commands = registered_commands(registry);
    ASSERT_EQ(commands.size(), command_table().size());
    int tried = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (command_table()[i].capability != "panel") {
            continue;
        }
        SCOPED_TRACE(commands[i].name);
        desktop::Reply reply = commands[i].handler({PANEL_PAGE, "{}"});
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(text_of(reply), "Solo el panel puede pedir esto.");
        ++tried;
    }
    EXPECT_GT(tried, 0);
    EXPECT_TRUE(log.messages().empty());
}

} // namespace
} // namespace tramil
