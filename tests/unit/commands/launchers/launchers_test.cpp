/*
 * Checks how a launch request becomes a script, how the script and its Terminal settings file are
 * written, and how the pair is handed to Terminal. build_launch_script gives the text,
 * write_launcher stores it as a .command file, and write_terminal_settings puts a .terminal file
 * of the same stem beside it. Some tests compare exact text, others run the result with real
 * shells; LauncherRun starts from the command string inside the settings file, so both files are
 * exercised together. The umask, the environment and the tools helper folder belong to the whole
 * process, so tests change them through scoped objects or a fixture that undoes the change.
 */
#include "commands/launchers/launch_script.hpp"
#include "commands/launchers/launcher_error.hpp"
#include "commands/launchers/launcher_files.hpp"
#include "commands/launchers/quoting.hpp"
#include "commands/launchers/terminal.hpp"
#include "platform/process/process.hpp"
#include "platform/tools.hpp"
#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tramil {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Helpers

struct RunResult {
    std::string output;
    // Filled in only when the child could be started; after a failed spawn the whole struct is
    // returned with its defaults.
    process::Termination ended;
    bool timed_out = false;
};

// Runs argv in a session of its own, collecting standard output, for at most 20 seconds.
RunResult run(const std::vector<std::string>& argv, std::vector<std::string> environment,
              std::optional<std::string> cwd = std::nullopt) {
    process::SpawnOptions options;
    options.stdout_mode = process::Stream::Pipe;
    // A group of its own lets kill_group below reach the processes the script started as well,
    // without touching the test program.
    options.new_session = true;
    options.environment = std::move(environment);
    options.cwd = std::move(cwd);
    std::string error;
    auto child = process::spawn(argv, options, &error);
    if (!child) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << error;
        return {};
    }
    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    char buffer[4096];
    for (;;) {
        // The remaining time is worked out anew each round, so output arriving in small pieces
        // cannot stretch the 20 seconds. The cast drops fractions, so less than a millisecond
        // counts as none, and poll is not given a negative timeout, which would mean waiting
        // without end.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        pollfd watch{child->stdout_fd(), POLLIN, 0};
        // Both a timeout and an interrupted poll go back to the deadline check, which alone
        // decides whether to give up.
        if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        ssize_t n = ::read(child->stdout_fd(), buffer, sizeof buffer);
        // Zero means end of file: every process holding the write end has closed it. A background
        // job that kept standard output open would therefore hold this loop until the deadline,
        // even after the script itself had ended.
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (result.timed_out) {
        // Has to come before wait, which would otherwise block on the very child that did not end.
        child->kill_group();
    }
    result.ended = child->wait();
    EXPECT_FALSE(result.timed_out) << argv[0] << " did not end";
    return result;
}

// Takes the command out of a settings document and undoes its XML escaping, so that tests run what
// the file really says. Returns an empty string when the element is not there: find then gives
// npos, and the second search, starting from npos, gives npos too.
std::string plist_command_string(const std::string& document) {
    const std::string open = "<key>CommandString</key><string>";
    std::size_t start = document.find(open);
    std::size_t end = document.find("</string>", start);
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    std::string escaped = document.substr(start + open.size(), end - start - open.size());
    std::string text;
    // A single pass from left to right, so the result of one replacement is not read again:
    // "&amp;lt;" becomes "&lt;" and not "<". Each branch skips the length of the entity less one,
    // because the loop adds the last step; for "&amp;" that is 4 + 1 = 5 characters.
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.compare(i, 5, "&amp;") == 0) {
            text += '&', i += 4;
        } else if (escaped.compare(i, 4, "&lt;") == 0) {
            text += '<', i += 3;
        } else if (escaped.compare(i, 4, "&gt;") == 0) {
            text += '>', i += 3;
        } else {
            text += escaped[i];
        }
    }
    return text;
}

// Terminal runs the command string "as the shell": split at spaces, no shell of its own.
std::vector<std::string> split_at_spaces(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        std::size_t space = text.find(' ', start);
        // At the last word space is npos, and the huge count that results is cut by substr to the
        // end of the text. Two spaces in a row give an empty word between them, so a stray space
        // in the command string shows up as an extra argument.
        words.push_back(text.substr(start, space - start));
        if (space == std::string::npos) {
            return words;
        }
        start = space + 1;
    }
}

// Returns a reference into the variant, so when the argument is a temporary the text has to be
// used or copied within the same full expression, as the callers here do. On an error it records a
// failure and returns the static empty string, which outlives the call.
const std::string& script_of(const std::variant<std::string, LauncherError>& built) {
    static const std::string none;
    if (const auto* error = std::get_if<LauncherError>(&built)) {
        ADD_FAILURE() << "refused: " << error->name();
        return none;
    }
    return std::get<std::string>(built);
}

// Turns a failed write into a recorded test failure and an empty path. The calling test goes on,
// so one that cannot work with an empty path has to check for it.
std::string path_of(const Result<std::string>& written) {
    if (!written) {
        ADD_FAILURE() << "failed: " << written.error().message;
        return {};
    }
    return *written;
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link would report its own mode and not that
    // of its target. The mask keeps the permission, set-id and sticky bits and drops the file
    // type.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets both access and modification time. With follow false the date goes on a symbolic link
// itself and not on its target. Expects a time after 1970: the cast to seconds rounds towards
// zero, so an earlier one would leave a negative nanosecond part. The ASSERT leaves this helper
// only, not the test that called it.
void set_mtime(const fs::path& path, std::chrono::system_clock::time_point when, bool follow) {
    auto since = when.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    timespec times[2] = {{seconds.count(), nanos.count()}, {seconds.count(), nanos.count()}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, follow ? 0 : AT_SYMLINK_NOFOLLOW), 0)
        << path;
}

// A fixed request time with a sub-second part, so the day boundary is tested to the nanosecond.
std::chrono::system_clock::time_point request_time() {
    // Launcher names carry the milliseconds of this value: 1'741'944'900'123'456'789 ns gives
    // 1741944900123, the number the name tests expect.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(1'741'944'900'123'456'789LL)));
}

// Sets the umask for a scope and puts the old one back at its end, also when an ASSERT leaves the
// test early. The mask is shared by all threads of the process, so files made elsewhere meanwhile
// are affected too.
class ScopedUmask {
  public:
    // umask returns the mask it replaces, so one call both sets the new value and saves the old.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

// ---------------------------------------------------------------------------------------------
// The error type

TEST(LauncherError, NamesAndMessages) {
    using K = LauncherError::Kind;
    // One row per error: name is the short form other tests compare with, message the text for the
    // user. not_installed carries the agent, which appears in both.
    struct Case {
        LauncherError error;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {LauncherError(K::Name), "Name", "Ese nombre de sesión no es válido."},
        {LauncherError(K::Missing), "Missing", "No existe el prompt de esa sesión."},
        {LauncherError(K::Outside), "Outside", "Ese prompt está fuera de la carpeta de sesiones."},
        {LauncherError(K::NotAPrompt), "NotAPrompt", "Ese archivo no es un prompt del panel."},
        {LauncherError(K::TooLong), "TooLong",
         "El prompt es demasiado largo para pasarlo al agente: reparte el encargo en dos."},
        {LauncherError(K::Path), "Path", "Hay una ruta que no se puede usar en el lanzador."},
        {LauncherError(K::NoWorkDir), "NoWorkDir",
         "No existe la carpeta de trabajo de «Producir vídeos»: el panel dice cuál es al abrir el "
         "diálogo."},
        {LauncherError::not_installed(Agent::Claude), "NotInstalled(Claude)",
         "Claude Code no está instalado (no encuentro «claude»)."},
        {LauncherError::not_installed(Agent::Codex), "NotInstalled(Codex)",
         "Codex no está instalado (no encuentro «codex»)."},
        {LauncherError(K::Alias), "Alias",
         "Ese alias no es válido: minúsculas sin acentos, números, guion y guion bajo (40 como "
         "mucho)."},
        {LauncherError(K::NoProject), "NoProject",
         "No se sabe dónde está la carpeta del panel: tiene que haber arrancado al menos una vez."},
        {LauncherError(K::NoNpm), "NoNpm", "No encuentro «npm» (Node.js) en este Mac."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.name(), c.name);
        EXPECT_EQ(c.error.message(), c.message);
    }
}

TEST(LauncherReplies, Texts) {
    // The texts given to system_failure reappear after the colon of the reply, while the error
    // number does not show in it.
    Error no_name = system_failure(EEXIST, "no free launcher name");
    Error bad_path = system_failure(EINVAL, "launcher path");
    // Each a rejection, as the page receives it.
    EXPECT_EQ(launcher_write_failed_reply(no_name),
              desktop::Reply(rejection("No se pudo preparar el lanzador: no free launcher name")));
    EXPECT_EQ(
        terminal_settings_failed_reply(bad_path),
        desktop::Reply(rejection("No se pudo preparar la ventana de Terminal: launcher path")));
    EXPECT_EQ(terminal_open_failed_reply(system_failure(0, "No such file or directory")),
              desktop::Reply(rejection("No se pudo abrir Terminal: No such file or directory")));
    EXPECT_EQ(TERMINAL_REFUSED_REPLY, "Terminal no pudo abrir el lanzador.");
    // A start gives no failure text. Refusal and system error differ in their text but both come
    // out of terminal_outcome as Rejected, whatever kind the error had before.
    EXPECT_EQ(failure_text(terminal_outcome(TerminalStart::Started)), std::nullopt);
    EXPECT_EQ(failure_text(terminal_outcome(TerminalStart::Refused)),
              "Terminal no pudo abrir el lanzador.");
    EXPECT_EQ(failure_text(terminal_outcome(system_failure(0, "x"))),
              "No se pudo abrir Terminal: x");
    EXPECT_EQ(terminal_outcome(TerminalStart::Refused).error().kind, ErrorKind::Rejected);
    EXPECT_EQ(terminal_outcome(system_failure(0, "x")).error().kind, ErrorKind::Rejected);
}

// ---------------------------------------------------------------------------------------------
// Quoting

TEST(ShellQuote, QuotesSingleQuotes) {
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it', \' and 's'.
    EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
    // The empty text still needs its pair of quotes, or the argument would vanish from the command
    // line.
    EXPECT_EQ(shell_quote(""), "''");
    // The outer quotes enclose one four-character group for each of the two quotes, which makes 1
    // + 4 + 4 + 1 = 10 characters.
    EXPECT_EQ(shell_quote("''"), "''\\'''\\'''");
    EXPECT_EQ(shell_quote("a b\n$x"), "'a b\n$x'");
}

// Random texts survive a round trip through the real sh and zsh.
TEST(ShellQuote, RoundTripsThroughRealShells) {
    // Characters with a meaning to the shell, control characters, multi-byte text and a byte that
    // is not UTF-8. NUL is left out because no argument can hold it, which is what frees it to
    // separate the texts below.
    const std::vector<std::string> pieces = {
        "'",     "\"",      "\\",    "$",    "`",    "\n",       "\t",   " ",  "!",  "*", "?",
        "~",     "{",       "}",     "(",    ")",    ";",        "&",    "|",  "<",  ">", "#",
        "%",     "^",       "=",     "-",    "a",    "Z",        "0",    "ñ",  "漢", "😀", "\r",
        "$(id)", "${HOME}", "'\\''", "\x01", "\x7f", "\xC2\x85", "\xff", "\\n"};
    // A fixed seed with plain remainders, and no library distribution, gives the same texts on
    // each run and with each standard library, so a failure can be repeated.
    std::mt19937 random(20250314);
    std::vector<std::string> texts = {"", "it's", "''''", std::string(1000, '\'')};
    for (int i = 0; i < 300; ++i) {
        std::string text;
        int length = static_cast<int>(random() % 12);
        for (int j = 0; j < length; ++j) {
            text += pieces[random() % pieces.size()];
        }
        texts.push_back(text);
    }
    std::string script;
    std::string expected;
    for (const std::string& text : texts) {
        // printf itself turns \0 in the format into a NUL byte. A line feed would not do as a
        // separator, since many of the texts contain one.
        script += "printf '%s\\0' " + shell_quote(text) + "\n";
        expected += text;
        expected += '\0';
    }
    for (const char* shell : {"/bin/sh", "/bin/zsh"}) {
        // A missing shell is a failure and not a silent skip, but the other shell is still tried.
        if (!fs::exists(shell)) {
            ADD_FAILURE() << "missing " << shell;
            continue;
        }
        RunResult result = run({shell, "-c", script}, {"LC_ALL=C.UTF-8"});
        EXPECT_TRUE(result.ended.success()) << result.ended.describe(shell);
        EXPECT_EQ(result.output, expected) << shell;
    }
}

// launcher_quote is stricter than shell_quote: the path has to be absolute, valid UTF-8 and
// without control characters, or there is no result. The C1 controls end at U+009F (C2 9F), so
// U+00A0 (C2 A0), one further on, is accepted.
TEST(LauncherQuote, AcceptsOnlyUsablePaths) {
    struct Case {
        std::string path;
        std::optional<std::string> quoted;
    };
    // The row with a NUL gives its length, 7, because a string built from the bare literal would
    // end at the NUL and pass as the valid path "/tmp/".
    const Case cases[] = {
        {"/tmp/a b", "'/tmp/a b'"},
        {"/it's", "'/it'\\''s'"},
        {"/", "'/'"},
        {"/ñ/漢/\xC2\xA0", "'/ñ/漢/\xC2\xA0'"},
        {"/$x/`y`/\"z\"", "'/$x/`y`/\"z\"'"},
        {"/tmp/a\nb", std::nullopt},
        {"/tmp/a\tb", std::nullopt},
        {"/tmp/\x7f", std::nullopt},
        {"/tmp/\xC2\x85", std::nullopt},
        {"/tmp/\xC2\x9F", std::nullopt},
        {"/tmp/\xff", std::nullopt},
        {std::string("/tmp/\0x", 7), std::nullopt},
        {"tmp/a", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_quote(c.path), c.quoted) << c.path;
    }
}

// ---------------------------------------------------------------------------------------------
// The script text

LaunchRequest login_request() {
    // The baseline request. Its PATH holds a space and a single quote and its work folder a space,
    // so the expected script shows both being quoted. The command is already quoted for the shell
    // and goes into the script as it stands.
    LaunchRequest request;
    request.title = "Conectar TikTok";
    request.path_value = "/usr/local/bin:/a b/it's";
    request.work_folder = "/tmp/a b";
    request.command = "'/usr/local/bin/npm' run login -- 'cuenta1'";
    request.dry_run_lines = {"echo 'PRUEBA'", "echo 'Se ejecutaría:'"};
    return request;
}

// The lines shared by real and dry runs. In producir-1-2-0.command, me becomes producir-1-2-0 and
// the case word Apple_Terminal:1-2-0. The first pattern takes an empty rest or one with anything
// but digits and hyphens, and does nothing. The second still compares me with its stripped form,
// since a name like 12-3 gets that far without the prefix. The AppleScript call runs in the
// background with its output discarded and hangups ignored, so the launcher neither waits for it
// nor shows it, and closing the window does not end it.
const char* const SCRIPT_HEAD =
    "#!/bin/sh\n"
    "# Tramil: «Conectar TikTok». Hecho por la app; se borra a sí mismo al arrancar.\n"
    "PATH='/usr/local/bin:/a b/it'\\''s'; export PATH\n"
    "[ -n \"${LANG:-}${LC_ALL:-}\" ] || { LANG=en_US.UTF-8; export LANG; }\n"
    "me=${0##*/}; me=${me%.command}\n"
    "case ${TERM_PROGRAM:-}:${me#producir-} in\n"
    "  Apple_Terminal:|Apple_Terminal:*[!0-9-]*) ;;\n"
    "  Apple_Terminal:*) [ \"$me\" != \"${me#producir-}\" ] && (trap '' HUP; /usr/bin/osascript -e "
    "\"tell application \\\"Terminal\\\" to delete settings set \\\"$me\\\"\" >/dev/null 2>&1 &) "
    ";;\n"
    "esac\n"
    "cd '/tmp/a b' || { echo 'No existe la carpeta de trabajo.'; exit 1; }\n";

TEST(LaunchScript, LineByLine) {
    LaunchRequest request = login_request();
    // The removal has to stand before exec, which replaces the shell, so no line after it would
    // run. From $0 the script derives both its own path and that of the settings file beside it.
    EXPECT_EQ(script_of(build_launch_script(request)),
              std::string(SCRIPT_HEAD) + "rm -f -- \"$0\" \"${0%.command}.terminal\"\n" +
                  "exec '/usr/local/bin/npm' run login -- 'cuenta1'\n");

    request.dry_run = true;
    request.checks = {"[ -r '/p' ] || { echo 'No se puede leer el prompt.'; exit 1; }"};
    // Checks come after the cd and before the removal, so a failing one leaves both files in
    // place. The dry-run lines take the place of the exec line, and the command itself does not
    // appear.
    EXPECT_EQ(script_of(build_launch_script(request)),
              std::string(SCRIPT_HEAD) +
                  "[ -r '/p' ] || { echo 'No se puede leer el prompt.'; exit 1; }\n" +
                  "rm -f -- \"$0\" \"${0%.command}.terminal\"\n" + "echo 'PRUEBA'\n" +
                  "echo 'Se ejecutaría:'\n");
}

TEST(LaunchScript, RefusesUnusablePathsWithPath) {
    struct Case {
        const char* label;
        std::string path_value;
        std::string work_folder;
    };
    // Each row spoils one field of a pair that is otherwise valid, so the refusal can only come
    // from that field. All of them give the same error name, with nothing to tell PATH from the
    // work folder.
    const Case cases[] = {
        {"tab in PATH", "/usr/bin:/a\tb", "/tmp"},
        {"line feed in PATH", "/usr/bin\n", "/tmp"},
        {"C1 control in PATH", "/usr/bin:/\xC2\x90", "/tmp"},
        {"PATH not UTF-8", "/usr/bin:/\xff", "/tmp"},
        {"relative work folder", "/usr/bin", "tmp/a"},
        {"empty work folder", "/usr/bin", ""},
        {"line feed in the work folder", "/usr/bin", "/tmp/a\nb"},
        {"work folder not UTF-8", "/usr/bin", "/tmp/\xfe"},
    };
    for (const Case& c : cases) {
        LaunchRequest request = login_request();
        request.path_value = c.path_value;
        request.work_folder = c.work_folder;
        auto built = build_launch_script(request);
        // Checked with ASSERT because std::get below throws when the variant holds a script.
        ASSERT_TRUE(std::holds_alternative<LauncherError>(built)) << c.label;
        EXPECT_EQ(std::get<LauncherError>(built).name(), "Path") << c.label;
    }
}

// ---------------------------------------------------------------------------------------------
// Launchers run for real

// A HOME whose path holds every character the settings file must escape.
class LauncherRun : public ::testing::Test {
  protected:
    LauncherRun() {
        fs::create_directories(home_);
        fs::create_directories(work_);
        // Only the path is worked out here; the folder itself is made by write_launcher.
        folder_ = launchers_folder(user_folders_for(home_.string()));
    }

    // Writes the launcher and its settings file; returns (launcher, settings).
    std::pair<std::string, std::string> write(const LaunchRequest& request) {
        // Uses the real clock, so several launchers can be written in one test: a new millisecond
        // or, failing that, the next attempt number keeps their names apart.
        std::string launcher = path_of(write_launcher(
            folder_, script_of(build_launch_script(request)), std::chrono::system_clock::now()));
        std::string settings = path_of(write_terminal_settings(launcher));
        return {launcher, settings};
    }

    // Runs the settings file's command the way Terminal does.
    RunResult run_as_terminal(const std::string& settings, std::vector<std::string> env = {}) {
        std::string command = plist_command_string(read_file(settings));
        std::vector<std::string> argv = split_at_spaces(command);
        // The three words are /bin/sh, -c and the exec text. The home folder's name holds a space,
        // so a path written with plain spaces would be split here into more words.
        EXPECT_EQ(argv.size(), 3u) << command;
        env.push_back("HOME=" + home_.string());
        // Started outside the work folder, so a correct pwd in the output proves that the script
        // changed folder by itself.
        return run(argv, env, dir_.path().string());
    }

    // The command reports its folder, PATH and LANG and then creates the file "ran", so a test can
    // tell from outside whether it was executed and with what environment. PATH needs /usr/bin and
    // /bin for touch to be found; its third part is there for the space.
    LaunchRequest request(bool dry_run) {
        LaunchRequest r;
        r.title = "Producir vídeos";
        r.path_value = "/usr/bin:/bin:/with space";
        r.work_folder = work_.string();
        r.command = "/bin/sh -c 'pwd; printf \"%s\\n\" \"$PATH\" \"$LANG\"; touch ran'";
        r.dry_run = dry_run;
        r.dry_run_lines = {
            "echo 'PRUEBA (TRAMIL_AGENT_DRYRUN=1): no se lanza ningún agente.'",
            "echo 'Carpeta de trabajo:' " + shell_quote(work_.string()),
            "echo 'Se ejecutaría:'",
            "printf '  %s\\n' " + shell_quote(r.command),
        };
        return r;
    }

    // Has to be declared before home_ and work_: members are initialised in the order of
    // declaration, and both are built from it.
    TempDir dir_;
    fs::path home_ = dir_ / "h o$m\"e`x\\y&z<w>";
    fs::path work_ = dir_ / "work folder";
    std::string folder_;
};

TEST(DryRun, OnlyTheTextOneAsksForIt) {
    // Only the exact text "1" counts: no trimming of spaces, no reading as a number and no other
    // word for yes.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"1", true},     {std::nullopt, false}, {"", false},   {"0", false},
        {"true", false}, {"1 ", false},         {" 1", false}, {"11", false},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnv env("TRAMIL_AGENT_DRYRUN", value);
        EXPECT_EQ(dry_run_requested(), expected) << value.value_or("(unset)");
    }
}

TEST_F(LauncherRun, DryRunPrintsAndRemovesItself) {
    ScopedEnv env("TRAMIL_AGENT_DRYRUN", "1");
    // The variable has to be set before this call, because the answer is fixed in the request here
    // and the script does not look at the variable when it runs.
    LaunchRequest r = request(dry_run_requested());
    auto [launcher, settings] = write(r);
    ASSERT_FALSE(settings.empty());
    // The tail of the home folder's name, &z<w>, has to appear escaped in the file, or the
    // document would not be valid XML.
    EXPECT_NE(read_file(settings).find("&amp;z&lt;w&gt;"), std::string::npos);

    RunResult result = run_as_terminal(settings);
    EXPECT_TRUE(result.ended.success()) << result.ended.describe("el lanzador");
    EXPECT_EQ(result.output, "PRUEBA (TRAMIL_AGENT_DRYRUN=1): no se lanza ningún agente.\n"
                             "Carpeta de trabajo: " +
                                 work_.string() + "\nSe ejecutaría:\n  " + r.command + "\n");
    EXPECT_FALSE(fs::exists(launcher));
    EXPECT_FALSE(fs::exists(settings));
    // The command was printed but not run.
    EXPECT_FALSE(fs::exists(work_ / "ran"));
}

TEST_F(LauncherRun, RealRunExecsInTheWorkFolderOnlyOnce) {
    auto [launcher, settings] = write(request(false));
    RunResult result = run_as_terminal(settings);
    EXPECT_TRUE(result.ended.success()) << result.ended.describe("el lanzador");
    // LANG was not passed in, so the last line shows the script's own default.
    EXPECT_EQ(result.output, work_.string() + "\n/usr/bin:/bin:/with space\nen_US.UTF-8\n");
    EXPECT_TRUE(fs::exists(work_ / "ran"));
    EXPECT_FALSE(fs::exists(launcher));
    EXPECT_FALSE(fs::exists(settings));

    // The same command string again finds nothing to run.
    write_file(dir_ / "settings-copy", terminal_settings_document(launcher));
    RunResult again = run_as_terminal((dir_ / "settings-copy").string());
    EXPECT_FALSE(again.ended.success());
}

TEST_F(LauncherRun, KeepsAnExistingLanguage) {
    auto [launcher, settings] = write(request(false));
    RunResult result = run_as_terminal(settings, {"LC_ALL=C"});
    // LC_ALL alone is enough to make the language test in the script non-empty, so LANG stays
    // unset and its line is blank.
    EXPECT_EQ(result.output, work_.string() + "\n/usr/bin:/bin:/with space\n\n");
}

TEST_F(LauncherRun, FailuresBeforeTheRemovalKeepTheFiles) {
    struct Case {
        const char* label;
        bool remove_work_folder;
        std::vector<std::string> checks;
        std::string message;
    };
    const Case cases[] = {
        {"work folder gone", true, {}, "No existe la carpeta de trabajo.\n"},
        {"failing check",
         false,
         {"[ -r '/nonexistent/p.md' ] || { echo 'No se puede leer el prompt.'; exit 1; }"},
         "No se puede leer el prompt.\n"},
    };
    for (const Case& c : cases) {
        // The first case removes the work folder, so it is made again for the next one.
        fs::create_directories(work_);
        LaunchRequest r = request(true);
        r.checks = c.checks;
        auto [launcher, settings] = write(r);
        if (c.remove_work_folder) {
            // Removed only after the launcher is written, as if the folder had gone between the
            // request and the start.
            fs::remove_all(work_);
        }
        RunResult result = run_as_terminal(settings);
        // Tells an ordinary exit from a death by signal before the status is read.
        EXPECT_TRUE(result.ended.exited) << c.label;
        EXPECT_EQ(result.ended.exit_status, 1) << c.label;
        EXPECT_EQ(result.output, c.message) << c.label;
        // Both failures leave the script above its rm line, so the pair is still there.
        EXPECT_TRUE(fs::exists(launcher)) << c.label;
        EXPECT_TRUE(fs::exists(settings)) << c.label;
    }
}

// Lines 5 to 9 ask Terminal to forget its settings set only under Terminal and for a launcher's
// own name. The AppleScript runner is replaced by a recording fake.
TEST(LauncherSettingsSet, IsDeletedOnlyForALauncherUnderTerminal) {
    TempDir dir;
    const std::string recorder = (dir / "osascript").string();
    const std::string log = (dir / "asked").string();
    // The fake writes each argument followed by a bar and then, with a separate echo, the line
    // feed. A line feed in the log therefore means that the record is complete.
    write_file(recorder,
               "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + log + "'\necho >> '" + log + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);

    LaunchRequest r = login_request();
    r.path_value = "/usr/bin:/bin";
    r.work_folder = dir.path().string();
    r.dry_run = true;
    r.dry_run_lines = {"echo done"};
    std::string script = script_of(build_launch_script(r));
    const std::string real = "/usr/bin/osascript";
    // Without the text, find would give npos and replace would throw. Only the first occurrence is
    // replaced.
    ASSERT_NE(script.find(real), std::string::npos);
    script.replace(script.find(real), real.size(), recorder);

    // The name given to the copy is the real input, as the script learns who it is from $0. It
    // deletes itself at the end, so each call writes it afresh and the same name can be used
    // twice.
    auto run_copy = [&](const std::string& name, std::optional<std::string> term_program) {
        write_file(dir / name, script);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        if (term_program) {
            env.push_back("TERM_PROGRAM=" + *term_program);
        }
        RunResult result = run({"/bin/sh", (dir / name).string()}, env);
        EXPECT_EQ(result.output, "done\n") << name;
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    };
    struct Case {
        const char* name;
        std::optional<std::string> term_program;
    };
    // The first two fail on the program. In abc, 1-2a and otro-1-2-0 a letter is found, and
    // producir- leaves an empty rest. 12-3 gets past the patterns and is stopped only because it
    // has no prefix to remove.
    const Case silent[] = {
        {"producir-1-2-0.command", "iTerm.app"},     {"producir-1-2-0.command", std::nullopt},
        {"producir-abc.command", "Apple_Terminal"},  {"producir-.command", "Apple_Terminal"},
        {"producir-1-2a.command", "Apple_Terminal"}, {"12-3.command", "Apple_Terminal"},
        {"otro-1-2-0.command", "Apple_Terminal"},
    };
    for (const Case& c : silent) {
        run_copy(c.name, c.term_program);
    }
    // Runs last on the same log, so that a line added by one of the silent cases would spoil the
    // exact comparison at the end.
    run_copy("producir-1741944900123-42-7.command", "Apple_Terminal");

    std::string asked;
    // The call runs in the background and can still be writing after the launcher has ended, so
    // the log is read until a whole line is there.
    testing::eventually([&] {
        asked = read_file(log);
        return asked.find('\n') != std::string::npos;
    });
    EXPECT_EQ(asked, "-e|tell application \"Terminal\" to delete settings set "
                     "\"producir-1741944900123-42-7\"|\n");
}

// ---------------------------------------------------------------------------------------------
// Writing launchers

TEST(WriteLauncher, NamesModesAndContent) {
    TempDir dir;
    // This mask takes away the owner's write bit too: 0700 would become 0500 and 0600 would become
    // 0400. The modes expected below can therefore only come from setting them explicitly, not
    // from the mode given at creation.
    ScopedUmask mask(0277);
    fs::create_directories(dir / "existing");
    // Under the mask the folder was made without write permission, so this is also what allows new
    // folders to be created inside it.
    fs::permissions(dir / "existing", fs::perms(0755));
    const std::string folder = (dir / "existing/new/lanzadores").string();

    std::string launcher = path_of(write_launcher(folder, "#!/bin/sh\necho hi\n", request_time()));
    // The name is made of the milliseconds of the request, the process id and the attempt number,
    // which starts at 0.
    EXPECT_EQ(launcher,
              folder + "/producir-1741944900123-" + std::to_string(::getpid()) + "-0.command");
    EXPECT_EQ(read_file(launcher), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(mode_of(launcher), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    // Missing folders on the way are made private as well, while one that was already there keeps
    // its mode.
    EXPECT_EQ(mode_of(dir / "existing/new"), 0700u);
    EXPECT_EQ(mode_of(dir / "existing"), 0755u);

    std::string settings = path_of(write_terminal_settings(launcher));
    EXPECT_EQ(settings,
              folder + "/producir-1741944900123-" + std::to_string(::getpid()) + "-0.terminal");
    EXPECT_EQ(mode_of(settings), 0600u);
    EXPECT_EQ(read_file(settings), terminal_settings_document(launcher));

    // An existing folder is made private again.
    fs::permissions(folder, fs::perms(0755));
    // The path is not needed; path_of is called to report a failed write.
    path_of(write_launcher(folder, "x", request_time()));
    EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(WriteLauncher, TimeBeforeTheEpochIsZero) {
    // A negative count would put a second hyphen into the name, so times before 1970 are written
    // as 0.
    auto before = std::chrono::system_clock::time_point(-std::chrono::seconds(5));
    EXPECT_EQ(launcher_file_name(before, 3),
              "producir-0-" + std::to_string(::getpid()) + "-3.command");
}

TEST(WriteLauncher, TakenNamesAreSkippedUntilNoneIsLeft) {
    TempDir dir;
    const std::string folder = (dir / "lanzadores").string();
    fs::create_directories(folder);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // launcher_file_name puts this process's id in the name, so these are exactly the names
        // write_launcher will try. Attempts 0 to 4 are taken and the next one has to get 5.
        write_file(fs::path(folder) / launcher_file_name(request_time(), attempt), "taken");
    }
    std::string launcher = path_of(write_launcher(folder, "mine", request_time()));
    EXPECT_EQ(fs::path(launcher).filename(), launcher_file_name(request_time(), 5));
    EXPECT_EQ(read_file(fs::path(folder) / launcher_file_name(request_time(), 0)), "taken");

    // Starts at 6 because the launcher just written holds 5. After the loop no attempt number
    // below LAUNCHER_ATTEMPTS is free, and write_launcher has to give up with EEXIST.
    for (int attempt = 6; attempt < LAUNCHER_ATTEMPTS; ++attempt) {
        write_file(fs::path(folder) / launcher_file_name(request_time(), attempt), "taken");
    }
    auto result = write_launcher(folder, "mine", request_time());
    ASSERT_FALSE(result);
    const Error& error = result.error();
    EXPECT_EQ(error.os_error, EEXIST);
    EXPECT_EQ(error_text(launcher_write_failed_reply(error)),
              "No se pudo preparar el lanzador: no free launcher name");
}

// All threads share the time and the process id, so they compete for the same attempt numbers.
// Checking for a free name and creating it have to be one step, or two threads could take the same
// file. With 16 requests, LAUNCHER_ATTEMPTS has to be at least 16.
TEST(WriteLauncher, ParallelRequestsGetDistinctNames) {
    TempDir dir;
    const std::string folder = (dir / "lanzadores").string();
    // Sized before the threads start, so each one writes to an element of its own and no lock is
    // needed. An empty element marks a failure, which is checked after the join.
    std::vector<std::string> paths(16);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        threads.emplace_back([&, i] {
            auto result = write_launcher(folder, std::to_string(i), request_time());
            if (result) {
                paths[i] = *result;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ASSERT_FALSE(paths[i].empty());
        // Every file has to hold its own thread's number; a shared name would show up as a wrong
        // one.
        EXPECT_EQ(read_file(paths[i]), std::to_string(i));
    }
}

TEST(WriteLauncher, SweepsOnlyStaleRegularLauncherFiles) {
    TempDir dir;
    const fs::path folder = dir / "lanzadores";
    const auto now = request_time();
    const auto day = std::chrono::seconds(86400);
    struct Entry {
        const char* name;
        // Counted back from now, so a negative age gives a date in the future.
        std::chrono::system_clock::duration age;
        bool removed;
    };
    // The limit is strict: a file exactly one day old stays, one a nanosecond older goes. The
    // suffix decides and not the producir- prefix, so other.command is removed too. A longer
    // ending such as .command.bak does not count, and neither does a name that is only the suffix.
    const Entry files[] = {
        {"producir-1-1-0.command", day + 1s, true},
        {"producir-1-1-0.terminal", day + 1s, true},
        {"other.command", day + 1ns, true},
        {"exactly-a-day.command", day, false},
        {"recent.terminal", 5s, false},
        {"future.command", -100s, false},
        {"old.txt", day * 3, false},
        {"old.command.bak", day * 3, false},
        {".command", day * 3, false},
    };
    for (const Entry& f : files) {
        write_file(folder / f.name, "x");
        set_mtime(folder / f.name, now - f.age, true);
    }
    // Old and with the right suffix, so only its being a folder protects it.
    fs::create_directories(folder / "sub.command");
    set_mtime(folder / "sub.command", now - day * 3, true);

    // An old link to an old launcher outside: neither is touched.
    write_file(dir / "outside/target.command", "keep");
    set_mtime(dir / "outside/target.command", now - day * 3, true);
    fs::create_symlink(dir / "outside/target.command", folder / "link.command");
    // The link's own date is set here. Left as new, it would be spared for its age, and the test
    // would say nothing about links.
    set_mtime(folder / "link.command", now - day * 3, false);
    fs::create_symlink(dir / "outside", folder / "linked-folder.terminal");
    set_mtime(folder / "linked-folder.terminal", now - day * 3, false);

    // Writing a launcher is what sets off the sweep, and ages are measured against the time passed
    // in, not the real clock.
    std::string launcher = path_of(write_launcher(folder.string(), "new", now));
    EXPECT_TRUE(fs::exists(launcher));
    for (const Entry& f : files) {
        EXPECT_EQ(fs::exists(folder / f.name), !f.removed) << f.name;
    }
    EXPECT_TRUE(fs::is_directory(folder / "sub.command"));
    // is_symlink looks at the link itself, whereas exists would follow it and report on the
    // target.
    EXPECT_TRUE(fs::is_symlink(folder / "link.command"));
    EXPECT_TRUE(fs::is_symlink(folder / "linked-folder.terminal"));
    EXPECT_EQ(read_file(dir / "outside/target.command"), "keep");
}

TEST(WriteLauncher, FolderFailuresAreReported) {
    TempDir dir;
    write_file(dir / "file", "x");
    struct Case {
        const char* label;
        std::string folder;
        std::errc code;
    };
    // The first two differ in where the file stands: as a parent of the folder or in place of the
    // folder itself. In the third, a single name of 5000 characters is longer than a file system
    // takes.
    const Case cases[] = {
        {"under a file", (dir / "file/lanzadores").string(), std::errc::not_a_directory},
        {"is a file", (dir / "file").string(), std::errc::not_a_directory},
        {"too long", (dir / std::string(5000, 'x') / "lanzadores").string(),
         std::errc::filename_too_long},
    };
    for (const Case& c : cases) {
        auto result = write_launcher(c.folder, "x", request_time());
        ASSERT_FALSE(result) << c.label;
        const Error& error = result.error();
        // The number in os_error is an errno value, so it is compared through the generic
        // category, which is the one std::errc belongs to.
        EXPECT_EQ(std::error_code(error.os_error, std::generic_category()), c.code)
            << c.label << ": " << error.message;
        EXPECT_EQ(error_text(launcher_write_failed_reply(error)),
                  "No se pudo preparar el lanzador: " + std::make_error_code(c.code).message())
            << c.label;
    }
}

// ---------------------------------------------------------------------------------------------
// Terminal settings

TEST(TerminalSettings, DocumentLines) {
    const std::string launcher =
        "/Users/x/Library/Application Support/id/lanzadores/producir-1-2-0.command";
    EXPECT_EQ(terminal_settings_document(launcher),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\"><dict>\n"
              "<key>name</key><string>producir-1-2-0</string>\n"
              "<key>type</key><string>Window Settings</string>\n"
              "<key>ProfileCurrentVersion</key><real>2.07</real>\n"
              "<key>CommandString</key><string>/bin/sh -c "
              "exec${IFS%??}\"/Users/x/Library/Application${IFS%??}Support/id/lanzadores/"
              "producir-1-2-0.command\"</string>\n"
              "<key>RunCommandAsShell</key><true/>\n"
              "<key>shellExitAction</key><integer>2</integer>\n"
              "</dict></plist>\n");
}

TEST(TerminalSettings, CommandStringEscapes) {
    struct Case {
        std::string launcher;
        std::string command_element;
        std::string name_element;
    };
    // Two layers of escaping. First a backslash goes before the four characters that keep a
    // meaning inside double quotes: the quote itself, $, ` and \. Then &, < and > are written as
    // XML entities. The name element is not read by a shell and gets only the second. A single
    // quote needs neither.
    const Case cases[] = {
        {"/h\"$`\\/p.command", "/bin/sh -c exec${IFS%??}\"/h\\\"\\$\\`\\\\/p.command\"",
         "<string>p</string>"},
        {"/a&b/<c>/p&q.command", "/bin/sh -c exec${IFS%??}\"/a&amp;b/&lt;c&gt;/p&amp;q.command\"",
         "<string>p&amp;q</string>"},
        {"/x/'ñ'.command", "/bin/sh -c exec${IFS%??}\"/x/'ñ'.command\"", "<string>'ñ'</string>"},
    };
    for (const Case& c : cases) {
        std::string document = terminal_settings_document(c.launcher);
        EXPECT_NE(
            document.find("<key>CommandString</key><string>" + c.command_element + "</string>\n"),
            std::string::npos)
            << document;
        EXPECT_NE(document.find("<key>name</key>" + c.name_element), std::string::npos) << document;
    }
}

TEST(TerminalSettings, RefusesUnusableLauncherPaths) {
    TempDir dir;
    const std::string base = dir.path().string();
    // An ordinary space is accepted, but U+00A0, U+2003 and U+3000 are not, although
    // launcher_quote takes the first of them. The last two rows have no usable file name. Some
    // literals are split because a b straight after \xA0 would be read as another hexadecimal
    // digit.
    const std::string refused[] = {
        "relative/p.command",
        "",
        base + "/a\tb.command",
        base + "/a\nb.command",
        base + "/a\xC2\xA0"
               "b.command",
        base + "/a\xE2\x80\x83"
               "b.command",
        base + "/a\xE3\x80\x80"
               "b.command",
        base + "/a\x7f.command",
        base + "/a\xff.command",
        base + "/",
        base + "/..",
    };
    for (const std::string& path : refused) {
        auto result = write_terminal_settings(path);
        ASSERT_FALSE(result) << path;
        const Error& error = result.error();
        EXPECT_EQ(error.os_error, EINVAL);
        EXPECT_EQ(error_text(terminal_settings_failed_reply(error)),
                  "No se pudo preparar la ventana de Terminal: launcher path");
    }
    // Most of the refused paths lie in this folder, so a settings file written before the refusal
    // would be found here.
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // An existing settings file is never replaced.
    write_file(dir / "p.terminal", "theirs");
    // p.command does not exist, yet the error is EEXIST: the settings path is derived from the
    // launcher's path alone.
    auto result = write_terminal_settings(base + "/p.command");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().os_error, EEXIST);
    EXPECT_EQ(read_file(dir / "p.terminal"), "theirs");
}

// Odd home folders give an error text or files inside the launchers folder, nothing else.
TEST(LauncherFiles, OddHomeFoldersStayInsideTheLaunchersFolder) {
    // Control characters, a byte that is not UTF-8, a name too long for a file system and a path
    // with "..". The test does not fix which of them are refused, only what has to hold in either
    // case.
    const std::string homes[] = {"line\nfeed",
                                 "tab\there",
                                 "bad\xff"
                                 "byte",
                                 "c1\xC2\x85",
                                 std::string(300, 'l'),
                                 "dots/../x"};
    for (const std::string& name : homes) {
        TempDir dir;
        const std::string home = (dir / "h").string() + "/" + name;
        const std::string folder = launchers_folder(user_folders_for(home));
        auto launcher = write_launcher(folder, "x", request_time());
        if (!launcher) {
            EXPECT_FALSE(launcher.error().message.empty());
            // With no launcher there is no folder to compare with, and the presence of an error
            // text is all that is asked.
            continue;
        }
        auto settings = write_terminal_settings(*launcher);
        if (!settings) {
            // The rules for the settings path are stricter than those for creating a file, so the
            // launcher can exist while its settings are refused, and then only for that reason.
            EXPECT_EQ(settings.error().message, "launcher path");
        }
        // Resolved first, because a home such as dots/../x gives a path that differs from the one
        // found by walking the tree.
        const fs::path canonical_folder = fs::canonical(folder);
        // Walks the whole temporary folder and not just the launchers folder, so a file that
        // landed elsewhere under it is found.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(fs::canonical(entry.path()).parent_path(), canonical_folder)
                    << entry.path();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// open_in_terminal

class OpenInTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir_ / "open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                      (dir_ / "argv").string() + "'\nexit $(cat '" +
                                      (dir_ / "status").string() + "')\n");
        fs::permissions(dir_ / "open", fs::perms::owner_all);
        tools::set_helper_folder(dir_.path());
    }
    // The helper folder is global, so without this later tests would still get their tools from
    // this temporary folder.
    void TearDown() override { tools::set_helper_folder(std::nullopt); }
    TempDir dir_;
};

TEST_F(OpenInTerminal, RunsTheToolTablesOpen) {
    write_file(dir_ / "status", "0");
    const std::string settings = "/Users/x/Library/Application Support/a b/producir-1-2-0.terminal";
    Result<TerminalStart> outcome = open_in_terminal(settings);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, TerminalStart::Started);
    // The path holds two spaces and still takes up one line, which shows that it was passed as a
    // single argument.
    EXPECT_EQ(read_file(dir_ / "argv"), "-a\nTerminal\n" + settings + "\n");
}

TEST_F(OpenInTerminal, ANonZeroExitIsARefusal) {
    write_file(dir_ / "status", "3");
    Result<TerminalStart> outcome = open_in_terminal("/x.terminal");
    // A refusal is a value and not an error: the program ran and said no. Errors are kept for a
    // program that could not be started.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, TerminalStart::Refused);
    EXPECT_EQ(failure_text(terminal_outcome(outcome)), "Terminal no pudo abrir el lanzador.");
}

TEST_F(OpenInTerminal, ALauncherThatTerminalDidNotOpenIsRemoved) {
    // The order matters: the last case deletes the fake open, so no case that needs it can follow.
    // Its reply is only the beginning, as the system's own text comes after the colon.
    struct Case {
        std::string name;
        std::optional<std::string> status; // of `open`; none: there is no `open` to run
        std::optional<std::string> reply;
    } cases[] = {
        {"started", "0", std::nullopt},
        {"refused", "1", "Terminal no pudo abrir el lanzador."},
        {"no open", std::nullopt, "No se pudo abrir Terminal: "},
    };
    const fs::path launcher = dir_ / "producir-1-2-0.command";
    const fs::path settings = dir_ / "producir-1-2-0.terminal";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written again each round, since a failed round removes them.
        write_file(launcher, "#!/bin/sh\n");
        write_file(settings, "<plist/>\n");
        if (c.status) {
            write_file(dir_ / "status", *c.status);
        } else {
            fs::remove(dir_ / "open");
        }
        std::optional<std::string> reply =
            failure_text(hand_to_terminal(launcher.string(), settings.string()));
        if (c.reply) {
            ASSERT_TRUE(reply.has_value());
            EXPECT_TRUE(reply->starts_with(*c.reply)) << *reply;
        } else {
            EXPECT_EQ(reply, std::nullopt);
        }
        // After a start the pair has to stay, as the launcher deletes it itself once it runs; the
        // fake open does not run it. After a refusal or an error nothing else would remove it.
        EXPECT_EQ(fs::exists(launcher), !c.reply.has_value());
        EXPECT_EQ(fs::exists(settings), !c.reply.has_value());
    }
}

TEST_F(OpenInTerminal, AMissingProgramIsASystemError) {
    // This form takes the program to run, so the missing tool can be tried without changing the
    // fixture's fake open.
    Result<TerminalStart> outcome = open_in_terminal((dir_ / "missing").string(), "/x.terminal");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, ErrorKind::System);
    // The outcome itself keeps the System kind; terminal_outcome puts the prefix before its
    // message, and that must not be empty or the user would see no reason.
    EXPECT_EQ(failure_text(terminal_outcome(outcome)),
              "No se pudo abrir Terminal: " + outcome.error().message);
    EXPECT_FALSE(outcome.error().message.empty());
}

} // namespace
} // namespace tramil
