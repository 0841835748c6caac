// The rejections of arguments that do not have a command's shape, as the page receives them.
#include "commands/agent/open_agent.hpp"
#include "commands/command_args.hpp"
#include "commands/login/login_command.hpp"
#include "commands/reveal/show_in_finder.hpp"
#include "support/panel_command_home.hpp"
#include "support/result_text.hpp"

#include <gtest/gtest.h>
#include <regex>

namespace tramil {
namespace {

using testing::PANEL_PAGE;

// Sends the arguments to the command named, with any name other than the first two going to
// show_in_finder. The caller is the panel's own page, so a refusal cannot come from the check of
// the caller.
desktop::Reply run(std::string_view command, const std::string& args) {
    desktop::CommandCall call{PANEL_PAGE, args};
    if (command == OPEN_AGENT) {
        return open_agent(testing::default_panel(), call);
    }
    if (command == OPEN_LOGIN) {
        return open_login(testing::default_panel(), call);
    }
    return show_in_finder(testing::default_panel(), call);
}

TEST(CommandArguments, EveryShapeRejectionIsASpanishSentence) {
    struct Case {
        std::string_view command;
        std::string args;
        // Holds neither the opening words nor the final full stop, which the test adds itself.
        std::string detail; // after "Argumentos no válidos para <command>: "
    };
    // A repeated member has its own sentence and is reported even when the second value has a
    // valid type, as in bypass true then false. In the list form the faulty element is named by
    // its position, so ["a","b"] blames «launch[1]», while the object form names the member.
    const Case cases[] = {
        {OPEN_AGENT, "{", "no son JSON válido"},
        {OPEN_AGENT, "[1]", "no son un objeto JSON"},
        {OPEN_AGENT, "{}", "falta «launch»"},
        {OPEN_AGENT, R"({"launch":1,"launch":2})", "«launch» viene dos veces"},
        {OPEN_AGENT, R"({"launch":"s"})", "«launch» tiene que ser un objeto o una lista"},
        {OPEN_AGENT, R"({"launch":{"session":1}})", "«launch.session» tiene que ser un texto"},
        {OPEN_AGENT, R"({"launch":{"session":"a","session":"b"}})",
         "«launch.session» viene dos veces"},
        {OPEN_AGENT, R"({"launch":{"session":"a","bypass":1}})",
         "«launch.bypass» tiene que ser true o false"},
        {OPEN_AGENT, R"({"launch":{"session":"a","bypass":true,"bypass":false}})",
         "«launch.bypass» viene dos veces"},
        {OPEN_AGENT, R"({"launch":{}})", "falta «launch.session»"},
        {OPEN_AGENT, R"({"launch":[]})", "«launch» como lista lleva uno o dos elementos"},
        {OPEN_AGENT, R"({"launch":[1]})", "«launch[0]» tiene que ser un texto"},
        {OPEN_AGENT, R"({"launch":["a","b"]})", "«launch[1]» tiene que ser true o false"},
        {OPEN_LOGIN, R"({"login":true})", "«login» tiene que ser un objeto o una lista"},
        {OPEN_LOGIN, R"({"login":{}})", "falta «login.alias»"},
        {OPEN_LOGIN, R"({"login":{"alias":[]}})", "«login.alias» tiene que ser un texto"},
        {OPEN_LOGIN, R"({"login":{"alias":"a","alias":"b"}})", "«login.alias» viene dos veces"},
        {OPEN_LOGIN, R"({"login":["a","b"]})", "«login» como lista lleva un elemento"},
        {SHOW_IN_FINDER, R"({"target":{}})",
         "«target» tiene que ser un objeto con un solo miembro: «file» o «channel»"},
        {SHOW_IN_FINDER, R"({"target":{"path":"/a"}})", "«target» no admite la forma «path»"},
        {SHOW_IN_FINDER, R"({"target":{"channel":2}})", "«target.channel» tiene que ser un texto"},
    };
    // None of the words the rejections were once written with.
    const std::regex english(R"(\b(invalid|arguments|missing|must|be|given|twice|string|object|)"
                             R"(array|boolean|holds|unknown|not)\b)");
    for (const auto& c : cases) {
        desktop::Reply reply = run(c.command, c.args);
        EXPECT_FALSE(reply.ok()) << c.args;
        // The command's name is part of the sentence, so the same mistake reads differently for
        // each command.
        EXPECT_EQ(text_of(reply),
                  "Argumentos no válidos para " + std::string(c.command) + ": " + c.detail + ".")
            << c.args;
        // Quoted names are removed first, because they repeat identifiers from the arguments,
        // which are not Spanish and might match the list of English words. Only the prose around
        // them is searched.
        std::string prose = std::regex_replace(text_of(reply), std::regex("«[^»]*»"), "");
        EXPECT_FALSE(std::regex_search(prose, english)) << text_of(reply);
    }
}

// What the command without arguments below was last run for.
std::optional<std::string> ran_for;

// Notes the caller it was run for and gives a fixed reply, so a test can tell from ran_for whether
// it was reached and with which address.
desktop::Reply run_without_arguments(const PanelAddress&, std::string_view caller_url) {
    ran_for = std::string(caller_url);
    return desktop::Reply("\"hecho\"");
}

TEST(CommandArguments, ACommandWithoutArgumentsRunsForAnyObjectAndNothingElse) {
    struct Case {
        std::string args;
        std::optional<std::string> detail; // the rejection after "…: "; nothing when it runs
    };
    // Only the outermost value matters: it must be one complete JSON object, with blanks allowed
    // around it. A repeated member is accepted here, unlike in the commands that read their
    // members, and "{} {}" is refused because text follows the first object.
    const Case cases[] = {
        {"{}", std::nullopt},
        {R"({"launch":{"session":"a"}})", std::nullopt}, // its members are not read
        {R"({"x":1,"x":2})", std::nullopt},
        {" { } ", std::nullopt},
        {"", "no son JSON válido"},
        {"{", "no son JSON válido"},
        {"{} {}", "no son JSON válido"},
        {"[]", "no son un objeto JSON"},
        {"null", "no son un objeto JSON"},
        {"\"{}\"", "no son un objeto JSON"},
        {"0", "no son un objeto JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Clears the previous case's run, which would otherwise make a refused case look as if the
        // function had been called.
        ran_for.reset();
        // The decoder is checked alone first, then through decode_and_run, so a failure shows
        // which of the two is at fault.
        EXPECT_EQ(decode_no_arguments(c.args).ok(), !c.detail);
        desktop::Reply reply = decode_and_run("sin_argumentos", testing::default_panel(),
                                              {PANEL_PAGE, c.args}, run_without_arguments);
        if (c.detail) {
            EXPECT_FALSE(reply.ok());
            EXPECT_EQ(text_of(reply),
                      "Argumentos no válidos para sin_argumentos: " + *c.detail + ".");
            // A refusal must stop before the command's function, not merely replace its reply.
            EXPECT_EQ(ran_for, std::nullopt);
        } else {
            EXPECT_TRUE(reply.ok());
            EXPECT_EQ(text_of(reply), "\"hecho\"");
            // The address of the caller has to arrive unchanged, since the function is given
            // nothing else from the call.
            EXPECT_EQ(ran_for, PANEL_PAGE);
        }
    }
}

} // namespace
} // namespace tramil
