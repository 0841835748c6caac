/*
 * Checks the two commands the boot screen calls: one answers the boot status as JSON, the other
 * asks for a new attempt to open the panel. Both work on a boot state that set_phase moves and
 * logs. They are called first directly, then through handlers that find the state in the registry.
 * The fake backend has no window, so a retry ends without opening anything.
 */
#include "boot/boot_commands.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "support/boot_state_for.hpp"
#include "support/fake_desktop.hpp"
#include "support/log_capture.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tramil {
namespace {

using ::testing::ElementsAre;
using tramil::testing::boot_state_for;
using tramil::testing::LogCapture;

TEST(BootStatusCommand, AnnouncesTheBootScreenOnceThenAnswersTheStatus) {
    LogCapture log;
    BootState boot_state = boot_state_for(std::nullopt);
    set_phase(boot_state, BootPhase::Waiting);
    // Remembers between calls that the screen has already been announced. The first call sets it
    // and logs the line, the second finds it set and only answers.
    std::atomic<bool> connected{false};

    desktop::Reply first = boot_status_command(boot_state, connected);
    set_phase(boot_state, BootPhase::Starting);
    desktop::Reply second = boot_status_command(boot_state, connected);

    EXPECT_TRUE(first.ok());
    EXPECT_EQ(text_of(first),
              R"({"phase":"waiting","url":"http://localhost:3460","reason":null,"refused":false})");
    EXPECT_TRUE(second.ok());
    EXPECT_EQ(
        text_of(second),
        R"({"phase":"starting","url":"http://localhost:3460","reason":null,"refused":false})");
    EXPECT_THAT(log.messages(),
                ElementsAre("panel http://localhost:3460: waiting", "pantalla de carga: conectada",
                            "panel http://localhost:3460: starting"));
}

TEST(RetryCommand, WithoutAWindowAnswersNullAndOnlyMovesTheAttemptCounter) {
    LogCapture log;
    testing::FakeBackend backend;
    Registry registry;
    registry.attach(backend);
    auto boot_state = std::make_unique<BootState>(
        boot_state_for(std::nullopt).boot_page, resolve_panel_address(std::nullopt).address, true);
    set_phase(*boot_state, BootPhase::Error, "El panel no responde.");
    registry.register_boot_state(std::move(boot_state));

    EXPECT_EQ(text_of(retry_command(registry)), "null");
    EXPECT_EQ(text_of(retry_command(registry)), "null");

    // Each retry takes a new attempt number even though there is no window to open. The phase
    // stays at Error and, as the log shows, no further line is written.
    EXPECT_EQ(registry.boot_state()->open_attempts.load(), 2u);
    EXPECT_EQ(registry.boot_state()->status().phase, BootPhase::Error);
    EXPECT_THAT(log.messages(),
                ElementsAre("panel http://localhost:3460: error: El panel no responde."));
}

TEST(BootCommands, HandlersReachTheRegisteredBootState) {
    LogCapture log;
    testing::FakeBackend windowless; // retry's attempt ends at once without a window
    Registry registry;
    registry.attach(windowless);
    // The handlers are made before a boot state is registered, so they have to look it up in the
    // registry when called, not when created.
    const desktop::CommandHandler commands[] = {boot_status_handler(registry),
                                                retry_handler(registry)};

    auto boot_state = std::make_unique<BootState>(
        boot_state_for(std::nullopt).boot_page, resolve_panel_address(std::nullopt).address, true);
    set_phase(*boot_state, BootPhase::Waiting);
    registry.register_boot_state(std::move(boot_state));

    desktop::CommandCall call{"tramil://localhost/index.html", "{}"};
    EXPECT_EQ(text_of(commands[0](call)),
              R"({"phase":"waiting","url":"http://localhost:3460","reason":null,"refused":false})");
    // The same handler is called again: the answer is equal, but the log below has the
    // announcement once, so the handler keeps its flag from one call to the next.
    EXPECT_EQ(text_of(commands[0](call)),
              R"({"phase":"waiting","url":"http://localhost:3460","reason":null,"refused":false})");
    // The retry reaches the same registered state, whose attempt counter goes from 0 to 1.
    EXPECT_EQ(text_of(commands[1](call)), "null");
    EXPECT_EQ(registry.boot_state()->open_attempts.load(), 1u);
    EXPECT_THAT(log.messages(), ElementsAre("panel http://localhost:3460: waiting",
                                            "pantalla de carga: conectada"));
}

} // namespace
} // namespace tramil
