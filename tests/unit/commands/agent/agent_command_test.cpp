/*
 * Checks the open_agent command from its JSON arguments to the launcher file handed to Terminal.
 * The first tests take the steps singly: decode_launch turns the argument text into a session and
 * a bypass flag, session_agent picks the agent from the file name, and find_prompt resolves that
 * name inside the sessions folder. The OpenAgent fixture then runs the whole command in a prepared
 * home folder, with tiny shell scripts as the agents, and looks at the reply, the log, the
 * recorded open calls and the files. The steps have a fixed order, so some inputs break two rules
 * at once to pin which refusal wins.
 */
#include "commands/agent/launch_argument.hpp"
#include "commands/agent/open_agent.hpp"
#include "commands/agent/prompt_file.hpp"
#include "commands/agent/session_name.hpp"
#include "platform/process/process.hpp"
#include "support/log_capture.hpp"
#include "support/panel_command_home.hpp"
#include "support/result_text.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tramil {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::PANEL_PAGE;
using testing::PanelCommandHome;
using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// Both names carry the same timestamp and differ in the agent word after it, which is the part
// that selects the tool.
const std::string CLAUDE_SESSION = "2025-03-14-091500-claude-guion-del-video.md";
const std::string CODEX_SESSION = "2025-03-14-091500-codex-montaje.md";

// ---------------------------------------------------------------------------------------------
// Argument shapes

struct LaunchShape {
    const char* args;
    std::optional<std::string> session; // nothing: refused by the decoding
    // Compared only when session holds a value, so the refused rows leave it at its default.
    bool bypass = false;
};

// A null bypass counts as absent, while 1 or "true" is refused and not converted. Unknown members
// are skipped even when their number overflows, as 1e400 does, but a repeated known member refuses
// the whole text. An empty session still decodes, because the rule for names is a separate, later
// step.
const LaunchShape LAUNCH_SHAPES[] = {
    {R"({"launch":{"session":"s.md","bypass":true}})", "s.md", true},
    {R"({"launch":{"session":"s.md"}})", "s.md", false},
    {R"({"launch":{"session":"s.md","bypass":null}})", "s.md", false},
    {R"({"launch":{"bypass":false,"session":"s.md","other":1}})", "s.md", false},
    {R"({"launch":["s.md",true]})", "s.md", true},
    {R"({"launch":["s.md"]})", "s.md", false},
    {R"({"launch":{"session":""}})", "", false},
    {R"({"launch":{}})", std::nullopt},
    {R"({"launch":{"bypass":true}})", std::nullopt},
    {R"({"launch":{"session":7}})", std::nullopt},
    {R"({"launch":{"session":null}})", std::nullopt},
    {R"({"launch":{"session":"s.md","bypass":"true"}})", std::nullopt},
    {R"({"launch":{"session":"s.md","bypass":1}})", std::nullopt},
    {R"({"launch":{"session":"a.md","session":"b.md"}})", std::nullopt},
    {R"({"launch":[]})", std::nullopt},
    {R"({"launch":["s.md",true,1]})", std::nullopt},
    {R"({"launch":[1]})", std::nullopt},
    {R"({"launch":["s.md","yes"]})", std::nullopt},
    {R"({"launch":"s.md"})", std::nullopt},
    {R"({"launch":null})", std::nullopt},
    {R"({"launch":{"session":"s.md"},"launch":{"session":"t.md"}})", std::nullopt},
    {R"({"session":"s.md"})", std::nullopt},
    {R"(["s.md"])", std::nullopt},
    {R"({})", std::nullopt},
    {"", std::nullopt},
    {"{\"launch\":{\"session\":\"\xff.md\"}}", std::nullopt},
    // a lone surrogate is read as U+FFFD; the session-name rule refuses the name later
    {R"({"launch":{"session":"\ud800.md"}})", "\xEF\xBF\xBD.md", false},
    {R"({"launch":{"session":"s.md","n":123456789012345678901234567890,"f":1e400}})", "s.md",
     false},
    {R"({"launch":{"session":"s.md","bypass":1e400}})", std::nullopt},
    {R"({"launch":{"session":"s.md"}} trailing)", std::nullopt},
};

TEST(LaunchArgument, ShapesAreDecodedOrRefused) {
    for (const auto& shape : LAUNCH_SHAPES) {
        Result<Launch> decoded = decode_launch(shape.args);
        if (shape.session) {
            // Has to be fatal: the next two lines read the decoded value, which a refused shape
            // does not have.
            ASSERT_TRUE(decoded.ok()) << shape.args;
            EXPECT_EQ(decoded->session, *shape.session) << shape.args;
            EXPECT_EQ(decoded->bypass, shape.bypass) << shape.args;
        } else {
            EXPECT_TRUE(!decoded.ok()) << shape.args;
        }
    }
}

// The caller is a foreign page and the arguments lack a session, so two refusals are possible. The
// reply names the arguments, which pins decoding as the step before the check of the caller.
TEST(LaunchArgument, TheCommandRefusesABadShapeBeforeAnyCheck) {
    LogCapture log;
    desktop::CommandCall call{"https://example.com/", R"({"launch":{"bypass":true}})"};
    desktop::Reply reply = open_agent(testing::default_panel(), call);
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(text_of(reply), "Argumentos no válidos para open_agent: falta «launch.session».");
    EXPECT_TRUE(log.messages().empty());
}

// ---------------------------------------------------------------------------------------------
// Session names

TEST(SessionName, TheRuleSelectsTheAgent) {
    struct Case {
        std::string name;
        std::optional<Agent> agent;
    };
    // 18 characters long, the figure subtracted in the length cases below.
    const std::string stamp = "2025-03-14-091500-";
    // The length limit is 120 characters for the whole name: 18 of stamp, 7 of "claude-", 92
    // letters and 3 of ".md" are accepted, and a 93rd letter is refused. Digits are checked by
    // position and not as a calendar date, so 9999-99-99 passes. The name with a NUL gives its
    // length, 33, since otherwise the string would end at the NUL after 27 characters and test
    // something else.
    const Case cases[] = {
        {"2025-03-14-091500-claude-guion.md", Agent::Claude},
        {"2025-03-14-091500-claude-guion-del-video.md", Agent::Claude},
        {"2025-03-14-091500-codex-x1-2-y.md", Agent::Codex},
        {"9999-99-99-999999-claude-0.md", Agent::Claude},
        {stamp + "claude-" + std::string(120 - 18 - 7 - 3, 'a') + ".md", Agent::Claude},
        {stamp + "claude-" + std::string(121 - 18 - 7 - 3, 'a') + ".md", std::nullopt},
        {"2025-3-14-091500-claude-guion.md", std::nullopt},
        {"2025-03-14-091500-claude-.md", std::nullopt},
        {"2025-03-14-091500-claude--x.md", std::nullopt},
        {"2025-03-14-091500-claude-x-.md", std::nullopt},
        {"2025-03-14-091500-claude-x--y.md", std::nullopt},
        {"2025-03-14-091500-gpt-x.md", std::nullopt},
        {"2025-03-14-091500-claude-Guion.md", std::nullopt},
        {"2025-03-14-091500-claude-guion.MD", std::nullopt},
        {"2025-03-14-091500-claude-guion.md.txt", std::nullopt},
        {"2025-03-14-091500-claude.md", std::nullopt},
        {"2025-03-14-091500-claudex-guion.md", std::nullopt},
        {"2025-03-14_091500-claude-guion.md", std::nullopt},
        {"2025-03-14-091500-claude-gui/on.md", std::nullopt},
        {"2025-03-14-091500-claude-../x.md", std::nullopt},
        {"2025-03-14-091500-claude-guión.md", std::nullopt},
        {"2025-03-14-091500-claude-gu\nion.md", std::nullopt},
        {std::string("2025-03-14-091500-claude-gu\0on.md", 33), std::nullopt},
        {"2025-03-14-091500-claude-gu\xffon.md", std::nullopt},
        {"", std::nullopt},
        {".md", std::nullopt},
        {stamp, std::nullopt},
        {std::string(100000, 'a') + ".md", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session_agent(c.name), c.agent) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The prompt file

class PromptFile : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(sessions_); }
    // Folds both outcomes into one string, the resolved path or the error's name, so a test can
    // compare either with a single EXPECT_EQ. The two cannot be confused, since the path is
    // absolute and starts with a slash.
    std::string find(const std::string& name = CLAUDE_SESSION) {
        auto found = find_prompt(sessions_.string(), name);
        if (const auto* error = std::get_if<LauncherError>(&found)) {
            return error->name();
        }
        return std::get<std::string>(found);
    }
    testing::TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialized in the order of
    // declaration.
    fs::path sessions_ = dir_ / "sesiones";
};

TEST_F(PromptFile, SizesAndFirstBytes) {
    struct Case {
        const char* label;
        std::string content;
        std::string expected; // "ok" or the error's name
    };
    // The "# " at the start counts towards the size, hence the 2 taken from the limit: 2 + (limit
    // - 2) is accepted and 2 + (limit - 1) is one byte too many. The largest file is only accepted
    // where the platform's limit reaches PROMPT_MAX_BYTES. A heading needs both the hash and a
    // space as its first two bytes, so two bytes are the shortest prompt.
    const Case cases[] = {
        {"a heading", "# Guion\ntexto\n", "ok"},
        {"exactly the limit", "# " + std::string(prompt_limit() - 2, 'x'), "ok"},
        {"one byte over", "# " + std::string(prompt_limit() - 1, 'x'), "TooLong"},
        {"the largest file", "# " + std::string(PROMPT_MAX_BYTES - 2, 'x'),
         prompt_limit() < PROMPT_MAX_BYTES ? "TooLong" : "ok"},
        {"two bytes", "# ", "ok"},
        {"empty", "", "NotAPrompt"},
        {"one byte #", "#", "NotAPrompt"},
        {"no space", "#Guion\n", "NotAPrompt"},
        {"a blank line first", "\n# Guion\n", "NotAPrompt"},
        {"a tab", "#\tGuion\n", "NotAPrompt"},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same file, so the name stays valid and only the content
        // decides the result.
        write_file(sessions_ / CLAUDE_SESSION, c.content);
        std::string got = find();
        // A successful find gives a path that depends on the temporary folder, so it is turned
        // into "ok" before the comparison; an error name passes through unchanged.
        EXPECT_EQ(got == fs::canonical(sessions_ / CLAUDE_SESSION).string() ? "ok" : got,
                  c.expected)
            << c.label;
    }
}

TEST_F(PromptFile, TheLimitIsWhatOneArgumentOfTheAgentCanHold) {
#ifdef __linux__
    // Linux refuses an argument of 32 pages or more (MAX_ARG_STRLEN, its NUL included): with
    // 4 KiB pages a prompt of 128 KiB would leave the launcher with "Argument list too long".
    const auto page = static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE));
    // With pages of 4096 bytes, 32 * 4096 is 131072, and taking one off for the NUL leaves 131071.
    // Larger pages raise the first figure, for example to 524287 with 16 KiB pages, and then
    // PROMPT_MAX_BYTES may be the smaller of the two.
    EXPECT_EQ(prompt_limit(), std::min<std::uintmax_t>(32 * page - 1, PROMPT_MAX_BYTES));
    // The literal figure is a check on the formula itself, which the line above would share with
    // the code if both were mistaken. It holds only for this page size.
    if (page == 4096) {
        EXPECT_EQ(prompt_limit(), 131071u);
    }
#else
    EXPECT_EQ(prompt_limit(), PROMPT_MAX_BYTES);
#endif
}

TEST_F(PromptFile, AFifoOrALinkPutInItsPlaceIsNeverRead) {
    ASSERT_EQ(::mkfifo((sessions_ / CLAUDE_SESSION).c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits until somebody opens it for writing. The search
    // runs on another thread so that such a wait shows up as a timeout here and does not hang the
    // whole test.
    auto finding = std::async(std::launch::async, [this] { return find(); });
    bool returned = finding.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!returned) {
        int fd = ::open((sessions_ / CLAUDE_SESSION).c_str(), O_WRONLY | O_NONBLOCK);
        finding.wait();
        ::close(fd);
    }
    ASSERT_TRUE(returned) << "the prompt check blocked on a FIFO";
    // The name is inside the sessions folder, yet the result is "Outside": that error also covers
    // an entry which is not a regular file.
    EXPECT_EQ(finding.get(), "Outside");
}

// Each link has a valid session name, so the name rule cannot be what refuses it. What counts is
// where the link ends up after it is resolved, and whether a regular file is there.
TEST_F(PromptFile, SymbolicLinkAttacks) {
    write_file(dir_ / "elsewhere" / "secret.md", "# secreto\n");
    write_file(sessions_ / "2025-03-14-091500-claude-real.md", "# real\n");
    fs::create_directories(dir_ / "real-sessions");
    write_file(dir_ / "real-sessions" / CODEX_SESSION, "# en otra carpeta\n");

    // A link out of the folder.
    fs::create_symlink(dir_ / "elsewhere" / "secret.md", sessions_ / CLAUDE_SESSION);
    EXPECT_EQ(find(), "Outside");
    // A link through `..` that lands outside.
    const std::string dotdot = "2025-03-14-091500-claude-dotdot.md";
    // A relative target is resolved from the folder holding the link, so this one leads from
    // sesiones up to dir_ and into elsewhere.
    fs::create_symlink("../elsewhere/secret.md", sessions_ / dotdot);
    EXPECT_EQ(find(dotdot), "Outside");
    // A link to another prompt of the same folder is fine.
    const std::string alias = "2025-03-14-091500-claude-alias.md";
    fs::create_symlink("2025-03-14-091500-claude-real.md", sessions_ / alias);
    // The path returned is that of the target and not of the alias, so what is used later no
    // longer goes through the link.
    EXPECT_EQ(find(alias), fs::canonical(sessions_ / "2025-03-14-091500-claude-real.md").string());
    // A link to the root folder, and to a device.
    const std::string root = "2025-03-14-091500-claude-root.md";
    fs::create_symlink("/", sessions_ / root);
    EXPECT_EQ(find(root), "Outside");
    const std::string device = "2025-03-14-091500-claude-device.md";
    // A device can be opened and read like a file, so a check limited to opening it would let it
    // through.
    fs::create_symlink("/dev/null", sessions_ / device);
    EXPECT_EQ(find(device), "Outside");
    // A dangling link, and nothing at all.
    const std::string dangling = "2025-03-14-091500-claude-dangling.md";
    fs::create_symlink(dir_ / "nothing.md", sessions_ / dangling);
    // The target would lie outside the folder, but since nothing exists there the result is
    // "Missing": existence is settled before location.
    EXPECT_EQ(find(dangling), "Missing");
    EXPECT_EQ(find("2025-03-14-091500-claude-absent.md"), "Missing");
    // A folder named like a session.
    fs::create_directories(sessions_ / "2025-03-14-091500-claude-folder.md");
    // It lies directly in the sessions folder and is refused for its type.
    EXPECT_EQ(find("2025-03-14-091500-claude-folder.md"), "Outside");
    // The sessions folder itself a link: the prompt is compared with the folder it resolves to.
    fs::create_directory_symlink(dir_ / "real-sessions", dir_ / "linked-sessions");
    auto through_link = find_prompt((dir_ / "linked-sessions").string(), CODEX_SESSION);
    ASSERT_TRUE(std::holds_alternative<std::string>(through_link));
    // Both sides are resolved before they are compared. Comparing the real path of the prompt with
    // the unresolved name linked-sessions would refuse every prompt in a linked folder.
    EXPECT_EQ(std::get<std::string>(through_link),
              fs::canonical(dir_ / "real-sessions" / CODEX_SESSION).string());
    // No sessions folder.
    EXPECT_EQ(std::get<LauncherError>(find_prompt((dir_ / "none").string(), CLAUDE_SESSION)).name(),
              "Missing");
}

// ---------------------------------------------------------------------------------------------
// The whole command

class OpenAgent : public ::testing::Test {
  protected:
    // Also called by hand between the cases of one test, so it has to restore a complete home over
    // whatever the previous case left, and not just fill an empty one.
    void SetUp() override {
        // One case puts a plain file where the work folder belongs, and create_directories would
        // fail on it.
        if (fs::exists(workdir()) && !fs::is_directory(workdir())) {
            fs::remove(workdir());
        }
        fs::create_directories(sessions());
        fs::create_directories(workdir());
        write_file(sessions() / CLAUDE_SESSION, "# Guion del vídeo\nprimera línea\n");
        // Twenty lines, more than the 16 a dry run shows, so that the mark for omitted lines
        // appears.
        write_file(sessions() / CODEX_SESSION, prompt_of_lines(20));
        for (const char* tool : {"claude", "codex"}) {
            write_file(home_.home() / ".local" / "bin" / tool, "#!/bin/sh\nexit 0\n");
            // A newly written file has no execute permission, and the tools must look like
            // installed programs.
            fs::permissions(home_.home() / ".local" / "bin" / tool, fs::perms::owner_all);
        }
        write_record(true);
    }

    // The heading counts as the first line, so the result has exactly count lines: 3 gives the
    // heading, "línea 2" and "línea 3".
    static std::string prompt_of_lines(int count) {
        std::string text = "# Montaje\n";
        for (int i = 2; i <= count; ++i) {
            text += "línea " + std::to_string(i) + "\n";
        }
        return text;
    }
    fs::path sessions() const { return home_.home() / "sesiones"; }
    // The spaces are deliberate test data: a launcher that left this path unquoted would split it
    // into several words.
    fs::path workdir() const { return home_.home() / "trabajo con espacio"; }
    fs::path tool(const char* name) const { return home_.home() / ".local" / "bin" / name; }
    void write_record(bool with_workdir) const {
        nlohmann::json record = {{"sessions", sessions().string()},
                                 {"library", (home_.home() / "biblioteca").string()}};
        // Without the member the command finds no work folder configured, which differs from one
        // that is configured but gone from the disk.
        if (with_workdir) {
            record["workdir"] = workdir().string();
        }
        home_.write_record(record);
    }
    // Sends the object form of the arguments through the default panel. An empty bypass leaves the
    // member out, which is not the same input as false. The JSON library throws when it dumps text
    // that is not valid UTF-8, so tests with broken bytes write their arguments by hand.
    desktop::Reply call(const std::string& session, std::optional<bool> bypass,
                        const std::string& caller = PANEL_PAGE) {
        nlohmann::json launch = {{"session", session}};
        if (bypass) {
            launch["bypass"] = *bypass;
        }
        return open_agent(testing::default_panel(),
                          desktop::CommandCall{caller, nlohmann::json{{"launch", launch}}.dump()});
    }
    // The launcher named by the only `open` call, checked to be the call Terminal expects.
    fs::path launcher_of_only_call() const {
        auto calls = home_.open_calls();
        EXPECT_EQ(calls.size(), 1u);
        // A fatal assertion is not possible in a function that returns a value, so the count is
        // checked again and an empty path returned before calls[0] is touched.
        if (calls.size() != 1) {
            return {};
        }
        EXPECT_EQ(calls[0].size(), 3u);
        EXPECT_EQ(calls[0][0], "-a");
        EXPECT_EQ(calls[0][1], "Terminal");
        // Terminal is given the .terminal settings file, while the script that runs is its
        // neighbour with the same stem and the .command extension.
        fs::path settings = calls[0].at(2);
        EXPECT_EQ(settings.parent_path(), home_.launchers());
        EXPECT_EQ(settings.extension(), ".terminal");
        EXPECT_TRUE(fs::is_regular_file(settings));
        return fs::path(settings).replace_extension(".command");
    }

    PanelCommandHome home_;
    LogCapture log_;
};

TEST_F(OpenAgent, ADryRunWithCodexShowsWhatItWouldRunAndStartsNothing) {
    ScopedEnv dry("TRAMIL_AGENT_DRYRUN", "1");
    desktop::Reply reply = call(CODEX_SESSION, true);
    ASSERT_TRUE(reply.ok()) << text_of(reply);
    // A successful reply is JSON text, so the quotes belong to the expected value. Refusals are
    // compared as plain text without them.
    EXPECT_EQ(text_of(reply), R"("Codex abierto en Terminal (prueba: no se lanza).")");

    fs::path launcher = launcher_of_only_call();
    ASSERT_TRUE(fs::is_regular_file(launcher));
    EXPECT_EQ(log_.messages().back(), "Producir: Codex con " + CODEX_SESSION +
                                          ", sin pedir permisos, EN PRUEBA: no se lanza (" +
                                          launcher.string() + ")");

    // The launcher run for real: banner, work folder, command, the first 16 lines; then gone.
    process::SpawnOptions options;
    // The launcher's output is collected through a pipe, to be compared to the last byte.
    options.stdout_mode = process::Stream::Pipe;
    auto child = process::spawn({"/bin/sh", launcher.string()}, options);
    ASSERT_TRUE(child.has_value());
    // Read to the end before waiting: a child that filled the pipe while nobody read it would
    // never exit.
    std::string output = process::read_all_and_close(child->take_stdout_fd());
    EXPECT_TRUE(child->wait().success());
    const std::string prompt = fs::canonical(sessions() / CODEX_SESSION).string();
    // The command is printed with its quotes and with the substitution left unexpanded, exactly as
    // a real run would have it. The tool and the prompt are quoted separately.
    std::string expected = "PRUEBA (TRAMIL_AGENT_DRYRUN=1): no se lanza ningún agente.\n"
                           "Carpeta de trabajo: " +
                           workdir().string() + "\nSe ejecutaría:\n  '" + tool("codex").string() +
                           "' --dangerously-bypass-approvals-and-sandbox \"$(cat '" + prompt +
                           "')\"\n--- principio del prompt ---\n";
    std::string first_lines = prompt_of_lines(16);
    EXPECT_EQ(output, expected + first_lines + "--- (sigue) ---\n");
    // The script removes both itself and its settings file, so a finished rehearsal leaves nothing
    // in the launchers folder.
    EXPECT_FALSE(fs::exists(launcher));
    EXPECT_FALSE(fs::exists(fs::path(launcher).replace_extension(".terminal")));
}

TEST_F(OpenAgent, ARealRunExecsTheToolOnTheWholePrompt) {
    // Only the exact value "1" asks for a dry run, so with "true" the launcher is a real one.
    ScopedEnv dry("TRAMIL_AGENT_DRYRUN", "true");
    struct Case {
        std::optional<bool> bypass;
        std::string flag;
        std::string log_part;
    };
    // False and absent must give the same script and the same log line; only true adds the flag
    // and its mention in the log.
    const Case cases[] = {
        {true, " --permission-mode bypassPermissions", ", sin pedir permisos"},
        {false, "", ""},
        {std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        desktop::Reply reply = call(CLAUDE_SESSION, c.bypass);
        ASSERT_TRUE(reply.ok()) << text_of(reply);
        EXPECT_EQ(text_of(reply), R"("Claude Code abierto en Terminal.")");
        // The calls of the earlier cases stay recorded, so the latest is taken and the helper that
        // demands a single call cannot be used.
        auto calls = home_.open_calls();
        ASSERT_FALSE(calls.empty());
        fs::path launcher = fs::path(calls.back().at(2)).replace_extension(".command");
        EXPECT_EQ(log_.messages().back(), "Producir: Claude Code con " + CLAUDE_SESSION +
                                              c.log_part + " (" + launcher.string() + ")");
        // The script is read and not executed here, since its text is what has to be right.
        std::string script = read_file(launcher);
        const std::string prompt = fs::canonical(sessions() / CLAUDE_SESSION).string();
        // The order matters. The prompt is tested first, so a failure leaves the launcher in
        // place; the files are removed next, because nothing after a successful exec runs in this
        // script. The double quotes around the substitution keep the prompt a single argument
        // whatever spaces or line breaks it has.
        std::string tail = "[ -r '" + prompt +
                           "' ] || { echo 'No se puede leer el prompt.'; exit 1; }\n"
                           "rm -f -- \"$0\" \"${0%.command}.terminal\"\n"
                           "exec '" +
                           tool("claude").string() + "'" + c.flag + " \"$(cat '" + prompt +
                           "')\"\n";
        // Compared from the end, so nothing may follow the exec line, while the lines before the
        // check are left open.
        EXPECT_TRUE(script.ends_with(tail)) << script;
    }
}

TEST_F(OpenAgent, RejectionsComeInTheStepsOrder) {
    ScopedEnv dry("TRAMIL_AGENT_DRYRUN", "1");
    struct Case {
        const char* label;
        // Breaks the prepared home just before the call, and runs after SetUp has restored it.
        std::function<void()> arrange;
        std::string session;
        std::string reply;
        std::optional<std::string> log; // the rejection line, when one is written
    };
    const std::string bad_name = "2025-03-14-091500-claude-Guion.md";
    // The second case breaks two things, the prompt and the work folder, and expects the error of
    // the prompt, which pins the order of those steps. The other cases break one.
    const Case cases[] = {
        {"bad name", [] {}, bad_name, "", "Producir: rechazado (Name)"},
        {"missing prompt before missing workdir", [this] { write_record(false); },
         "2025-03-14-091500-claude-absent.md", "", "Producir: rechazado (Missing)"},
        {"no workdir", [this] { write_record(false); }, CLAUDE_SESSION, "",
         "Producir: rechazado (NoWorkDir)"},
        {"workdir deleted", [this] { fs::remove_all(workdir()); }, CLAUDE_SESSION, "",
         "Producir: rechazado (NoWorkDir)"},
        {"workdir is a file",
         [this] {
             fs::remove_all(workdir());
             write_file(workdir(), "x");
         },
         CLAUDE_SESSION, "", "Producir: rechazado (NoWorkDir)"},
        {"no codex", [this] { fs::remove(tool("codex")); }, CODEX_SESSION, "",
         "Producir: rechazado (NotInstalled(Codex))"},
        {"workdir with a line feed",
         [this] {
             // This folder exists, so it passes the check for a work folder and is refused for the
             // line feed in its path.
             fs::path odd = home_.home() / "a\nb";
             fs::create_directories(odd);
             home_.write_record({{"sessions", sessions().string()}, {"workdir", odd.string()}});
         },
         CLAUDE_SESSION, "", "Producir: rechazado (Path)"},
    };
    for (const auto& c : cases) {
        // Undoes the previous arrangement; otherwise a missing record or tool would carry over and
        // decide the next case.
        SetUp();
        c.arrange();
        // The log keeps growing through the loop, so each case is measured by what it adds:
        // exactly one line.
        std::size_t before = log_.messages().size();
        desktop::Reply reply = call(c.session, true);
        EXPECT_FALSE(reply.ok()) << c.label;
        auto lines = log_.messages();
        ASSERT_EQ(lines.size(), before + 1) << c.label;
        EXPECT_EQ(lines.back(), *c.log) << c.label;
        EXPECT_FALSE(text_of(reply).empty()) << c.label;
        EXPECT_TRUE(home_.open_calls().empty()) << c.label;
        // The folder may be absent or empty; what may not happen is that a refused call leaves a
        // launcher in it.
        EXPECT_FALSE(fs::exists(home_.launchers()) && !fs::is_empty(home_.launchers())) << c.label;
    }
    // The last arrangement, a work folder with a line feed, is still in force, and the name is
    // nevertheless what gets refused.
    EXPECT_EQ(text_of(call(bad_name, true)), LauncherError(LauncherError::Kind::Name).message());
}

TEST_F(OpenAgent, UnloggedRejections) {
    struct Case {
        const char* label;
        std::string caller;
        std::optional<std::string> home;
        std::string reply;
    };
    // The session and the home are valid in the rows with a foreign caller, so the address alone
    // causes the refusal. The last row turns this round: the right page, but HOME unset.
    const Case cases[] = {
        {"another origin", "https://example.com/", home_.home().string(),
         "Solo el panel puede pedir esto."},
        {"another port", "http://localhost:3461/", home_.home().string(),
         "Solo el panel puede pedir esto."},
        {"the boot page", "tramil://localhost/", home_.home().string(),
         "Solo el panel puede pedir esto."},
        {"no address", "", home_.home().string(), "Solo el panel puede pedir esto."},
        {"no HOME", PANEL_PAGE, std::nullopt, "No se sabe cuál es la carpeta de usuario."},
    };
    for (const auto& c : cases) {
        ScopedEnv home("HOME", c.home);
        desktop::Reply reply = call(CLAUDE_SESSION, true, c.caller);
        EXPECT_FALSE(reply.ok()) << c.label;
        EXPECT_EQ(text_of(reply), c.reply) << c.label;
    }
    // An invalid panel address refuses every caller.
    desktop::Reply reply = open_agent(resolve_panel_address("ftp://x").address,
                                      desktop::CommandCall{PANEL_PAGE, R"({"launch":["a.md"]})"});
    // The session "a.md" breaks the name rule as well, so this reply also shows that the caller is
    // checked before the name.
    EXPECT_EQ(text_of(reply), "Solo el panel puede pedir esto.");
    EXPECT_TRUE(log_.messages().empty());
    EXPECT_TRUE(home_.open_calls().empty());
}

TEST_F(OpenAgent, TerminalFailuresAreRepliedUnlogged) {
    ScopedEnv dry("TRAMIL_AGENT_DRYRUN", "1");
    // The helper that takes the place of open now runs but reports failure; further down it is
    // removed, so it cannot even be started. The two give different replies.
    home_.set_open_status(1);
    desktop::Reply refused = call(CLAUDE_SESSION, false);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(text_of(refused), "Terminal no pudo abrir el lanzador.");
    fs::remove(home_.open_helper());
    desktop::Reply missing = call(CLAUDE_SESSION, false);
    EXPECT_FALSE(missing.ok());
    // Only the beginning is fixed, as the system's own reason follows it.
    EXPECT_TRUE(text_of(missing).starts_with("No se pudo abrir Terminal: ")) << text_of(missing);
    // Whatever was logged must announce a launch: a failure of Terminal is told to the page and
    // never written as a rejection.
    for (const auto& line : log_.messages()) {
        EXPECT_TRUE(line.starts_with("Producir: Claude Code con ")) << line;
    }
}

TEST_F(OpenAgent, BadInputNeverWritesOutsideTheLaunchersFolder) {
    ScopedEnv dry("TRAMIL_AGENT_DRYRUN", "1");
    // Taken after SetUp, so the prepared files are part of the list and only a change made by the
    // calls can show.
    std::vector<std::string> before = home_.files();
    // Some of these fail in the decoding, such as the broken UTF-8 or the 100000 open brackets,
    // and others decode well and fail the name rule, such as the one with 1 << 20 letters. The
    // last has a valid name of an existing prompt, so only its bypass can refuse it.
    const std::string shapes[] = {
        R"({"launch":{"session":"../../../etc/passwd"}})",
        R"({"launch":{"session":"2025-03-14-091500-claude-x.md/../../x"}})",
        "{\"launch\":{\"session\":\"2025-03-14-091500-claude-\\u0000.md\"}}",
        "{\"launch\":{\"session\":\"\\n\\r\\t\\u001b\"}}",
        "{\"launch\":[\"" + std::string(1 << 20, 'a') + "\"]}",
        "{\"launch\":[\"\xc3\x28\"]}",
        R"({"launch":[[["deep"]]]})",
        std::string(100000, '['),
        R"({"launch":{"session":"2025-03-14-091500-claude-guion-del-video.md","bypass":{}}})",
    };
    for (const auto& args : shapes) {
        desktop::Reply reply =
            open_agent(testing::default_panel(), desktop::CommandCall{PANEL_PAGE, args});
        // Cut to 80 characters, since some inputs run to a megabyte and would flood the failure
        // message.
        EXPECT_FALSE(reply.ok()) << args.substr(0, 80);
        EXPECT_FALSE(text_of(reply).empty());
    }
    EXPECT_EQ(home_.files(), before);
    EXPECT_TRUE(home_.open_calls().empty());
}

} // namespace
} // namespace tramil
