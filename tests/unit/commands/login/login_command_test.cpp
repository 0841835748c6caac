/*
 * Checks the open_login command at three depths: decoding of the raw JSON argument, the alias rule
 * by itself, and whole calls that end in a launcher script or a refusal. The whole calls run in a
 * temporary home whose .zshrc puts npm on PATH, so the npm path in the script has to come from the
 * user's shell configuration. They compare the reply, the log messages and the recorded calls of
 * the open program, and the dry run also executes the script. Refused calls must leave no open
 * call behind.
 */
#include "commands/launchers/launcher_error.hpp"
#include "commands/login/login_command.hpp"
#include "commands/shell_env.hpp"
#include "platform/process/process.hpp"
#include "support/log_capture.hpp"
#include "support/panel_command_home.hpp"
#include "support/result_text.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace tramil {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::PANEL_PAGE;
using testing::PanelCommandHome;
using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// Members other than the alias are skipped, even when their number is too large for a double or
// their string holds a lone surrogate. In the alias itself a lone surrogate becomes U+FFFD (EF BF
// BD), while a raw FF byte refuses the argument. An array of one string stands for the object, so
// ["cuenta1"] decodes like {"alias":"cuenta1"}; two elements or a repeated alias key do not
// decode.
TEST(LoginArgument, ShapesAreDecodedOrRefused) {
    struct Case {
        std::string args;
        // nullopt means that decoding must fail. An empty string is a decoded alias; it is the
        // alias rule that turns it down.
        std::optional<std::string> alias;
    };
    const Case cases[] = {
        {R"({"login":{"alias":"cuenta1"}})", "cuenta1"},
        {R"({"login":{"alias":"cuenta1","extra":true}})", "cuenta1"},
        {R"({"n":123456789012345678901234567890,"login":{"alias":"c","f":1e400,"s":"\ud83d"}})",
         "c"},
        {R"({"login":{"alias":"c\ud83d"}})", "c\xEF\xBF\xBD"},
        {R"({"login":{"alias":1e400}})", std::nullopt},
        {R"({"login":["cuenta1"]})", "cuenta1"},
        {R"({"login":{"alias":""}})", ""},
        {R"({"login":{}})", std::nullopt},
        {R"({"login":{"alias":1}})", std::nullopt},
        {R"({"login":{"alias":null}})", std::nullopt},
        {R"({"login":{"alias":"a","alias":"b"}})", std::nullopt},
        {R"({"login":[]})", std::nullopt},
        {R"({"login":["a","b"]})", std::nullopt},
        {R"({"login":[1]})", std::nullopt},
        {R"({"login":"cuenta1"})", std::nullopt},
        {R"({"alias":"cuenta1"})", std::nullopt},
        {R"("cuenta1")", std::nullopt},
        {"{\"login\":[\"\xff\"]}", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const auto& c : cases) {
        Result<Login> decoded = decode_login(c.args);
        // The first check is an ASSERT because the alias may only be read from a result that holds
        // a value.
        if (c.alias) {
            ASSERT_TRUE(decoded.ok()) << c.args;
            EXPECT_EQ(decoded->alias, *c.alias);
        } else {
            ASSERT_TRUE(!decoded.ok()) << c.args;
        }
    }
    // The decoder's message reaches the caller and names the exact place of the wrong value, here
    // element 0 of the array.
    desktop::Reply reply =
        open_login(testing::default_panel(), desktop::CommandCall{PANEL_PAGE, R"({"login":[1]})"});
    EXPECT_EQ(text_of(reply),
              "Argumentos no válidos para open_login: «login[0]» tiene que ser un texto.");
}

// The cases pin down 1 to 40 characters from lowercase ASCII letters, digits, _ and -, with a
// letter or digit first: 40 z pass and 41 fail.
TEST(Alias, TheRule) {
    for (const std::string& alias :
         std::vector<std::string>{"cuenta1", "9lives", "mi_cuenta-2", "a", std::string(40, 'z')}) {
        EXPECT_TRUE(is_valid_alias(alias)) << alias;
    }
    // The explicit length 3 keeps the NUL inside the string. Built from the literal alone it would
    // end at the NUL and become "a", which is a valid alias.
    for (const std::string& alias :
         {std::string(), std::string("_x"), std::string("-x"), std::string("Cuenta"),
          std::string("peña"), std::string("a b"), std::string("a.b"), std::string(41, 'z'),
          std::string("a\nb"), std::string("a\0b", 3), std::string("a\xff"), std::string("a;rm"),
          std::string("a'b"), std::string(100000, 'a')}) {
        EXPECT_FALSE(is_valid_alias(alias)) << alias;
    }
}

class OpenLogin : public ::testing::Test {
  protected:
    // Rejections calls this again before each case, so each step has to be repeatable;
    // create_directories accepts a folder that is already there.
    void SetUp() override {
        fs::create_directories(project());
        // npm only where the user's shell puts it, like a Node version manager does.
        write_file(npm_folder() / "npm", "#!/bin/sh\nexit 0\n");
        fs::permissions(npm_folder() / "npm", fs::perms::owner_all);
        // The folder goes in front of the old PATH, so this npm is found before one installed on
        // the machine.
        write_file(home_.home() / ".zshrc",
                   "PATH=" + npm_folder().string() + ":$PATH; export PATH\n");
        home_.write_record({{"project", project().string()}});
    }
    fs::path project() const { return home_.home() / "proyecto"; }
    fs::path npm_folder() const { return home_.home() / ".nvm" / "versions" / "v20" / "bin"; }
    // Building the argument as JSON escapes quotes, line breaks and NUL in the alias. dump()
    // throws on text that is not UTF-8, so only valid UTF-8 can be passed here.
    desktop::Reply call(const std::string& alias, const std::string& caller = PANEL_PAGE) {
        return open_login(
            testing::default_panel(),
            desktop::CommandCall{caller, nlohmann::json{{"login", {{"alias", alias}}}}.dump()});
    }

    PanelCommandHome home_;
    LogCapture log_;
};

TEST_F(OpenLogin, ADryRunShowsTheCommand) {
    ScopedEnv dry("TRAMIL_AGENT_DRYRUN", "1");
    desktop::Reply reply = call("cuenta1");
    ASSERT_TRUE(reply.ok()) << text_of(reply);
    // The inner quotes are part of the expected text: a successful reply is a JSON value, while an
    // error is compared as plain text.
    EXPECT_EQ(text_of(reply), R"("Terminal abierto: entra en TikTok en el navegador.")");
    EXPECT_EQ(
        log_.messages(),
        std::vector<std::string>{"Conectar TikTok: alias cuenta1, EN PRUEBA: no se inicia sesión"});

    auto calls = home_.open_calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 3u);
    EXPECT_EQ(calls[0][0], "-a");
    EXPECT_EQ(calls[0][1], "Terminal");
    // The script is looked up under the .command extension, whatever extension the path handed to
    // open has.
    fs::path launcher = fs::path(calls[0][2]).replace_extension(".command");
    EXPECT_EQ(launcher.parent_path(), home_.launchers());
    std::string script = read_file(launcher);
    EXPECT_NE(script.find(npm_folder().string()), std::string::npos) << "PATH line";

    process::SpawnOptions options;
    options.stdout_mode = process::Stream::Pipe;
    auto child = process::spawn({"/bin/sh", launcher.string()}, options);
    ASSERT_TRUE(child.has_value());
    // The pipe is drained to its end before wait(), since a child blocked on a full pipe would
    // never exit.
    std::string output = process::read_all_and_close(child->take_stdout_fd());
    EXPECT_TRUE(child->wait().success());
    EXPECT_EQ(output, "PRUEBA (TRAMIL_AGENT_DRYRUN=1): no se inicia ninguna sesión.\n"
                      "Se ejecutaría:\n  '" +
                          (npm_folder() / "npm").string() + "' run login -- 'cuenta1'\n");
    // Running the script also deletes it, which is why its text is read before the spawn.
    EXPECT_FALSE(fs::exists(launcher));
}

TEST_F(OpenLogin, ARealRunExecsNpmInTheProject) {
    // nullopt removes the variable, so a value set in the developer's own environment cannot turn
    // this into a dry run.
    ScopedEnv dry("TRAMIL_AGENT_DRYRUN", std::nullopt);
    desktop::Reply reply = call("mi_cuenta-2");
    ASSERT_TRUE(reply.ok()) << text_of(reply);
    EXPECT_EQ(log_.messages(), std::vector<std::string>{"Conectar TikTok: alias mi_cuenta-2"});
    auto calls = home_.open_calls();
    ASSERT_EQ(calls.size(), 1u);
    std::string script = read_file(fs::path(calls[0].at(2)).replace_extension(".command"));
    // The leading line break ties cd to the start of a line, and the || demands a branch for a cd
    // that fails.
    EXPECT_NE(script.find("\ncd '" + project().string() + "' || "), std::string::npos);
    // exec replaces the shell, so this has to be the script's last line. Only the text is checked,
    // because running it would start a real login.
    EXPECT_TRUE(script.ends_with("exec '" + (npm_folder() / "npm").string() +
                                 "' run login -- 'mi_cuenta-2'\n"))
        << script;
}

TEST_F(OpenLogin, Rejections) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::string alias;
        std::string caller;
        std::string reply;
        std::vector<std::string> log;
    };
    const std::string alias_reply = LauncherError(LauncherError::Kind::Alias).message();
    // The second case sends the same bad alias from another origin and expects the origin's reply
    // with an empty log, so the caller must be checked before the alias.
    const Case cases[] = {
        {"bad alias",
         [] {},
         "Cuenta",
         PANEL_PAGE,
         alias_reply,
         {"Conectar TikTok: rechazado (Alias)"}},
        {"another origin",
         [] {},
         "Cuenta",
         "https://example.com/",
         "Solo el panel puede pedir esto.",
         {}},
        {"no project",
         [this] {
             home_.write_record({{"library", "/x"}});
         },
         "cuenta1",
         PANEL_PAGE,
         LauncherError(LauncherError::Kind::NoProject).message(),
         {"Conectar TikTok: rechazado (NoProject)"}},
        {"project deleted",
         [this] { fs::remove_all(project()); },
         "cuenta1",
         PANEL_PAGE,
         LauncherError(LauncherError::Kind::NoProject).message(),
         {"Conectar TikTok: rechazado (NoProject)"}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Without the shell's folder npm is found only in the usual folders, where this machine may
    // have one of its own.
    bool system_npm = false;
    for (const std::string& folder : usual_folders(home_.home().string())) {
        system_npm = system_npm || fs::exists(fs::path(folder) / "npm");
    }
    if (!system_npm) {
        all.push_back({"the shell hides npm no more",
                       [this] { write_file(home_.home() / ".zshrc", ""); },
                       "cuenta1",
                       PANEL_PAGE,
                       LauncherError(LauncherError::Kind::NoNpm).message(),
                       {"Conectar TikTok: rechazado (NoNpm)"}});
    }
    for (const auto& c : all) {
        // Brings back the project folder, .zshrc and record that an earlier case removed or
        // replaced.
        SetUp();
        c.arrange();
        // Opened after arrange, so it holds the lines of this one call.
        LogCapture log;
        desktop::Reply reply = call(c.alias, c.caller);
        EXPECT_FALSE(reply.ok()) << c.label;
        EXPECT_EQ(text_of(reply), c.reply) << c.label;
        EXPECT_EQ(log.messages(), c.log) << c.label;
    }
    EXPECT_TRUE(home_.open_calls().empty());
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(text_of(call("cuenta1")), "No se sabe cuál es la carpeta de usuario.");
}

// Used in a file name, ../../x would climb out of its folder, and $(touch pwned) would create a
// file if a shell expanded it. Comparing the whole file listing catches both.
TEST_F(OpenLogin, BadAliasesNeverReachTheFileSystem) {
    std::vector<std::string> before = home_.files();
    for (const std::string& alias :
         {std::string("../../x"), std::string("a\nb"), std::string("$(touch pwned)"),
          std::string(5000, 'a'), std::string("a\0b", 3), std::string("\x1b[31m")}) {
        desktop::Reply reply = call(alias);
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(text_of(reply), LauncherError(LauncherError::Kind::Alias).message());
    }
    EXPECT_EQ(home_.files(), before);
    EXPECT_TRUE(home_.open_calls().empty());
}

} // namespace
} // namespace tramil
