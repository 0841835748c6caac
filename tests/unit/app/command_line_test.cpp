#include "app/command_line.hpp"
#include "base/identity.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace tramil {
namespace {

using ::testing::HasSubstr;

CommandLine parse(std::vector<std::string_view> arguments) {
    return parse_command_line(arguments);
}

TEST(CommandLine, ReadsEachOption) {
    struct Case {
        std::vector<std::string_view> arguments;
        CommandLineAction action;
    } cases[] = {
        {{}, CommandLineAction::Run},
        {{"--help"}, CommandLineAction::Help},
        {{"-h"}, CommandLineAction::Help},
        {{"--version"}, CommandLineAction::Version},
        {{"--autostart", "on"}, CommandLineAction::AutostartOn},
        {{"--autostart", "off"}, CommandLineAction::AutostartOff},
        {{"--autostart=on"}, CommandLineAction::AutostartOn},
        {{"--autostart=off"}, CommandLineAction::AutostartOff},
        // Help wins over any other valid option, wherever it is.
        {{"--version", "--help"}, CommandLineAction::Help},
        {{"--autostart", "on", "-h"}, CommandLineAction::Help},
        // The same option twice is still one action.
        {{"--version", "--version"}, CommandLineAction::Version},
    };
    for (const Case& c : cases) {
        CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.error, "") << ::testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, RefusesWhatItDoesNotKnowWithOneSentence) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "opción desconocida: «--bogus»"},
        {{"-x"}, "opción desconocida: «-x»"},
        // The toolkit's own options are not ours.
        {{"--display=:1"}, "opción desconocida: «--display=:1»"},
        {{"--gapplication-service"}, "opción desconocida: «--gapplication-service»"},
        {{"--help", "--bogus"}, "opción desconocida: «--bogus»"},
        {{"--"}, "opción desconocida: «--»"},
        {{"archivo.txt"}, "argumento de más: «archivo.txt»"},
        {{"--version", "extra"}, "argumento de más: «extra»"},
        {{"--autostart"}, "a la opción «--autostart» le falta «on» u «off»"},
        {{"--autostart", "yes"}, "la opción «--autostart» admite «on» u «off», no «yes»"},
        {{"--autostart="}, "la opción «--autostart» admite «on» u «off», no «»"},
        {{"--autostart", "ON"}, "la opción «--autostart» admite «on» u «off», no «ON»"},
        {{"--version", "--autostart", "on"},
         "las opciones «--version» y «--autostart» no van juntas"},
        {{"--autostart=on", "--autostart=off"},
         "las opciones «--autostart» y «--autostart» no van juntas"},
    };
    for (const Case& c : cases) {
        CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, CommandLineAction::Invalid) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.error, c.error) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, VersionIsTheProductAndItsVersion) {
    EXPECT_EQ(version_text(), "Tramil " + std::string(VERSION) + "\n");
}

TEST(CommandLine, UsageNamesTheOptionsTheVariablesAndTheLog) {
    // Where --autostart keeps its wish is the desktop layer's to say; the usage names it under
    // the option.
    const std::string place = "~/Library/LaunchAgents/es.tramil.tramil.login-item.plist";
    std::string usage = usage_text(place);
    EXPECT_THAT(usage,
                HasSubstr("al iniciar la sesión\n                        (" + place + ")\n"));
    for (const char* text :
         {"Uso: tramil [OPCIÓN]", "--help", "--version", "--autostart on|off", "PANEL_URL", "HOME",
          "TRAMIL_RESTARTS", "TRAMIL_AGENT_DRYRUN", "TRAMIL_AGENT_PRUEBA", "TRAMIL_LIBEXEC_DIR",
          "~/Library/Logs/es.tramil.tramil/tramil.log", "64"}) {
        EXPECT_THAT(usage, HasSubstr(text));
    }
    EXPECT_TRUE(usage.ends_with("\n"));
    // Fits a terminal of 100 columns.
    std::size_t start = 0;
    while (start < usage.size()) {
        std::size_t end = usage.find('\n', start);
        std::string line = usage.substr(start, end - start);
        std::size_t columns = 0;
        for (unsigned char c : line) {
            columns += (c & 0xC0) != 0x80 ? 1 : 0;
        }
        EXPECT_LE(columns, 100U) << line;
        start = end + 1;
    }
}

} // namespace
} // namespace tramil
