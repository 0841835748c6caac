// The Linux `open` helper, run for real with recording fakes of gdbus, xdg-open and the terminal
// emulators on a PATH that holds nothing else but the few tools the script needs.
#include "commands/launchers/launch_script.hpp"
#include "commands/launchers/launcher_files.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "tools/program_runs.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace tramil {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_program;
using testing::TempDir;
using testing::write_file;

using Call = std::vector<std::string>; // the program's name, then its arguments

// Runs the script with a PATH of two folders: fakes_, filled by each test, and tools_, with links
// to the real tools the script needs. A program that a test has not faked is therefore missing for
// the script, whatever this machine has installed. The recording fakes append to one file,
// `calls`, which calls() reads back in order.
class OpenHelper : public ::testing::Test {
  protected:
    void SetUp() override {
        // The build copies the script unchanged; the source serves builds without the desktop.
        helper_ = fs::path(TRAMIL_SOURCE_DIR) / "tools/linux/open";
        ASSERT_TRUE(fs::exists(helper_)) << helper_;
        fs::create_directories(tools_);
        fs::create_directories(fakes_);
        for (const char* tool :
             {"od", "tr", "awk", "sed", "dirname", "cat", "sleep", "readlink", "rm"}) {
            // The first folder that has the tool wins. A tool found in neither is left out without
            // an error here.
            for (const char* folder : {"/usr/bin/", "/bin/"}) {
                if (fs::exists(std::string(folder) + tool)) {
                    fs::create_symlink(std::string(folder) + tool, tools_ / tool);
                    break;
                }
            }
        }
    }

    // A fake that records its name and arguments and exits with `status`. A terminal fake also
    // runs the program it was handed (after its first argument) and marks when that ended.
    void fake(const std::string& name, int status = 0, bool terminal = false) const {
        // Writes the name without its folder, the number of arguments and the arguments, each
        // ended by a null byte; printf repeats its format for every word. So xdg-open with the
        // single argument `a b` gives xdg-open, 1, `a b`. The count marks where a call ends, and
        // spaces, newlines and empty arguments survive. calls() depends on this layout.
        std::string body = "#!/bin/sh\nprintf '%s\\0' \"${0##*/}\" \"$#\" \"$@\" >> '" +
                           (dir_ / "calls").string() + "'\n";
        // The shift drops the emulator's own option (-e, -- or -x), and what remains is run as a
        // command. The mark is created only after that command has ended, so a test that has seen
        // it can read the whole output. The fake still exits with `status`, not with the command's
        // result.
        if (terminal) {
            body += "shift\n\"$@\" > '" + (dir_ / "terminal-output").string() + "' 2>&1\n: > '" +
                    (dir_ / "terminal-done").string() + "'\n";
        }
        body += "exit " + std::to_string(status) + "\n";
        write_file(fakes_ / name, body);
        fs::permissions(fakes_ / name, fs::perms::owner_all);
    }

    testing::ProgramRun run(const std::vector<std::string>& args) const {
        // The shell is given by its full path because the PATH handed over holds no sh. fakes_
        // comes first there, so a fake would win over a real tool of the same name.
        std::vector<std::string> argv = {"/bin/sh", helper_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, {"PATH=" + fakes_.string() + ":" + tools_.string(),
                                  "HOME=" + dir_.path().string()});
    }

    std::vector<Call> calls() const {
        std::string data = read_file(dir_ / "calls");
        std::vector<std::string> tokens;
        for (std::size_t start = 0, end; (end = data.find('\0', start)) != std::string::npos;
             start = end + 1) {
            tokens.push_back(data.substr(start, end - start));
        }
        std::vector<Call> found;
        // `i` stands on a name and i + 1 on its argument count. The tokens xdg-open, 1, /x give
        // one call of two words, and `i` moves by 2 + 1 to 3, the end of the list.
        for (std::size_t i = 0; i + 1 < tokens.size();) {
            std::size_t count = std::stoul(tokens[i + 1]);
            Call call{tokens[i]};
            call.insert(call.end(), tokens.begin() + i + 2, tokens.begin() + i + 2 + count);
            found.push_back(call);
            i += 2 + count;
        }
        return found;
    }

    // Waits (bounded) for the terminal fake to end what it ran in the background.
    bool terminal_finished() const {
        // At most 1000 waits of 10 ms, about 10 seconds. The callers assert the result before they
        // read the output.
        for (int i = 0; i < 1000; ++i) {
            if (fs::exists(dir_ / "terminal-done")) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir dir_;
    // This and fakes_ are built from dir_, so dir_ has to stay declared before them.
    fs::path tools_ = dir_ / "tools";
    fs::path fakes_ = dir_ / "fakes";
    fs::path helper_;
};

TEST_F(OpenHelper, RevealAsksTheFileManagerOverTheSessionBus) {
    fake("gdbus");
    fake("xdg-open");
    fs::path item = dir_ / "Mi canal" / "vídeo 'uno'.mp4";
    write_file(item, "v");
    auto result = run({"-R", item.string()});
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.termination.success()) << result.err;
    // Each byte of a special character is encoded on its own: í is two bytes in UTF-8 and becomes
    // %C3%AD, while slashes stay. The quote has to become %27 because the address is placed
    // between single quotes in the list given to gdbus, where a bare one would end the text early.
    // The temporary folder's path is expected unchanged.
    std::string uri = "file://" + dir_.path().string() + "/Mi%20canal/v%C3%ADdeo%20%27uno%27.mp4";
    EXPECT_EQ(calls(),
              (std::vector<Call>{
                  {"gdbus", "call", "--session", "--timeout", "10", "--dest",
                   "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
                   "--method", "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", ""}}));
}

TEST_F(OpenHelper, RevealFallsBackToTheContainingFolder) {
    struct Case {
        const char* label;
        bool has_gdbus;
        int xdg_status;
    };
    for (const Case& c : {Case{"gdbus fails", true, 0}, Case{"no gdbus", false, 0},
                          Case{"xdg-open fails too", true, 4}}) {
        // The fakes of the last case must go, or "no gdbus" would still find one, and so must the
        // record, since fakes only append to it.
        fs::remove_all(fakes_);
        fs::create_directories(fakes_);
        fs::remove(dir_ / "calls");
        if (c.has_gdbus) {
            fake("gdbus", 1);
        }
        fake("xdg-open", c.xdg_status);
        fs::path item = dir_ / "carpeta" / "a.mp4";
        write_file(item, "v");
        auto result = run({"-R", item.string()});
        ASSERT_TRUE(result.finished) << c.label;
        // The helper ends with the status of xdg-open, so the 4 of the last case comes through.
        EXPECT_EQ(result.termination.exited && result.termination.exit_status == c.xdg_status, true)
            << c.label << ": " << result.termination.describe("open");
        std::vector<Call> got = calls();
        ASSERT_FALSE(got.empty()) << c.label;
        EXPECT_EQ(got.back(), (Call{"xdg-open", (dir_ / "carpeta").string()})) << c.label;
        // A failing gdbus is recorded before xdg-open, which makes two calls; without gdbus there
        // is only the one.
        EXPECT_EQ(got.size(), c.has_gdbus ? 2u : 1u) << c.label;
    }
}

TEST_F(OpenHelper, RevealOfSomethingMissingFails) {
    fake("gdbus");
    fake("xdg-open");
    // Both fakes would succeed, so the failure has to come from the helper itself, before it calls
    // either.
    auto result = run({"-R", (dir_ / "nada").string()});
    EXPECT_FALSE(result.termination.success());
    EXPECT_TRUE(calls().empty());
}

TEST_F(OpenHelper, TerminalRunsTheSettingsCommandInTheEmulator) {
    // A real launcher in a folder with a space, as in Application Support, run in a dry run.
    fs::path folder = dir_ / "Application Support" / "lanzadores";
    LaunchRequest request;
    request.title = "prueba";
    request.path_value = "/usr/bin:/bin";
    request.work_folder = dir_.path().string();
    request.dry_run = true;
    request.dry_run_lines = {"echo 'hola desde el lanzador'", "pwd"};
    auto script = build_launch_script(request);
    ASSERT_TRUE(std::holds_alternative<std::string>(script));
    auto launcher = write_launcher(folder.string(), std::get<std::string>(script),
                                   std::chrono::system_clock::now());
    ASSERT_TRUE(launcher.ok());
    auto settings = write_terminal_settings(*launcher);
    ASSERT_TRUE(settings.ok());

    fake("x-terminal-emulator", 0, true);
    auto result = run({"-a", "Terminal", *settings});
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.termination.success()) << result.err;
    ASSERT_TRUE(terminal_finished());
    std::vector<Call> got = calls();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 5u);
    EXPECT_EQ((Call{got[0][0], got[0][1], got[0][2], got[0][3]}),
              (Call{"x-terminal-emulator", "-e", "/bin/sh", "-c"}));
    EXPECT_EQ(got[0][4], "exec${IFS%??}\"" +
                             (*launcher).replace((*launcher).find("Application Support"), 19,
                                                 "Application${IFS%??}Support") +
                             "\"");
    // The second line comes from pwd and shows that the launcher moved to work_folder before
    // running its lines.
    EXPECT_EQ(read_file(dir_ / "terminal-output"),
              "hola desde el lanzador\n" + dir_.path().string() + "\n");
    EXPECT_FALSE(fs::exists((*launcher)));
    EXPECT_FALSE(fs::exists((*settings)));
}

TEST_F(OpenHelper, TheFirstKnownEmulatorIsUsedWithItsOwnOption) {
    struct Case {
        std::vector<std::string> present;
        Call expected_start;
    };
    // The first two cases also have xterm present, and the other emulator must win over it. Each
    // emulator takes the command after an option of its own: --, -e or -x.
    const Case cases[] = {
        {{"xterm", "gnome-terminal"}, {"gnome-terminal", "--", "/bin/sh", "-c"}},
        {{"xterm", "konsole"}, {"konsole", "-e", "/bin/sh", "-c"}},
        {{"xfce4-terminal"}, {"xfce4-terminal", "-x", "/bin/sh", "-c"}},
        {{"xterm"}, {"xterm", "-e", "/bin/sh", "-c"}},
    };
    // The helper has to turn &lt;, &amp; and &gt; back into characters and split off /bin/sh and
    // -c, keeping the rest as one argument with its quotes. The shell run by the fake then prints
    // <a&b>; without the quotes it would read those characters as operators.
    write_file(dir_ / "ajustes.terminal",
               "<plist><dict>\n<key>CommandString</key><string>/bin/sh -c "
               "echo${IFS%??}\"&lt;a&amp;b&gt;\"</string>\n</dict></plist>\n");
    for (const auto& c : cases) {
        fs::remove_all(fakes_);
        fs::create_directories(fakes_);
        fs::remove(dir_ / "calls");
        // A mark left by the case before would make terminal_finished return at once, before this
        // case's output is complete.
        fs::remove(dir_ / "terminal-done");
        for (const auto& name : c.present) {
            fake(name, 0, true);
        }
        auto result = run({"-a", "Terminal", (dir_ / "ajustes.terminal").string()});
        EXPECT_TRUE(result.termination.success()) << c.expected_start[0] << result.err;
        ASSERT_TRUE(terminal_finished());
        std::vector<Call> got = calls();
        ASSERT_EQ(got.size(), 1u);
        Call expected = c.expected_start;
        expected.push_back("echo${IFS%??}\"<a&b>\"");
        EXPECT_EQ(got[0], expected);
        EXPECT_EQ(read_file(dir_ / "terminal-output"), "<a&b>\n");
    }
}

TEST_F(OpenHelper, TerminalFailures) {
    write_file(dir_ / "ajustes.terminal", "<key>CommandString</key><string>true</string>\n");
    write_file(dir_ / "vacio.terminal", "<plist/>\n");
    // Runs before any fake exists, so there is no emulator to find.
    auto no_emulator = run({"-a", "Terminal", (dir_ / "ajustes.terminal").string()});
    EXPECT_TRUE(no_emulator.termination.exited);
    EXPECT_EQ(no_emulator.termination.exit_status, 1);
    EXPECT_NE(no_emulator.err.find("emulador de terminal"), std::string::npos);

    // An emulator is present from here on, so the next failures come from the settings: one file
    // has no command and the other does not exist. The empty record at the end shows that no
    // terminal was started for them.
    fake("x-terminal-emulator", 0, true);
    for (const fs::path& settings : {dir_ / "vacio.terminal", dir_ / "no-existe.terminal"}) {
        auto result = run({"-a", "Terminal", settings.string()});
        EXPECT_FALSE(result.termination.success()) << settings;
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(OpenHelper, ATerminalThatEndsBadlyAtOnceDidNotOpenTheLauncher) {
    write_file(dir_ / "ajustes.terminal", "<key>CommandString</key><string>true</string>\n");
    const fs::path pid_file = dir_ / "terminal.pid";
    // A shell reports a program killed by a signal as 128 plus its number: 137 for signal 9 and
    // 134 for signal 6, which the helper must name. 230 would be signal 102, which does not exist,
    // so it has to be reported as a plain code, like 120. An early exit with 0 counts as success.
    struct Case {
        std::string name;
        std::string ending; // how the terminal fake goes on once started
        int status;         // the helper's
        std::string said;   // the helper's standard error, when it fails
    } cases[] = {
        {"it cannot reach its display", "echo 'cannot open display' >&2; exit 120", 1,
         "open: x-terminal-emulator terminó con el código 120 nada más empezar\n"},
        {"its code is above 128 but names no signal", "exit 230", 1,
         "open: x-terminal-emulator terminó con el código 230 nada más empezar\n"},
        {"it is killed", "kill -9 $$", 1,
         "open: a x-terminal-emulator lo paró la señal 9 (SIGKILL) nada más empezar\n"},
        {"it aborts", "kill -ABRT $$", 1,
         "open: a x-terminal-emulator lo paró la señal 6 (SIGABRT) nada más empezar\n"},
        {"it hands the window to its server", "exit 0", 0, ""},
        // Still running when the watch ends: it opened. The test ends it below.
        {"it keeps running", "exec sleep 300", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps a process id of the case before from being read as this one's.
        fs::remove(pid_file);
        // The id is written before the ending runs. With `exec sleep` it stays valid, because exec
        // replaces the shell within the same process.
        write_file(fakes_ / "x-terminal-emulator",
                   "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\n" + c.ending + "\n");
        fs::permissions(fakes_ / "x-terminal-emulator", fs::perms::owner_all);
        auto result = run({"-a", "Terminal", (dir_ / "ajustes.terminal").string()});
        ASSERT_TRUE(result.finished);
        ASSERT_TRUE(result.termination.exited);
        EXPECT_EQ(result.termination.exit_status, c.status) << result.err;
        if (c.status != 0) {
            EXPECT_EQ(result.err, c.said);
        }
        pid_t terminal = std::stoi(read_file(pid_file));
        // Signal 0 sends nothing and only tells whether the process exists.
        bool running = ::kill(terminal, 0) == 0;
        EXPECT_EQ(running, c.ending.starts_with("exec sleep"));
        if (running) {
            ::kill(terminal, SIGKILL);
        }
    }
}

TEST_F(OpenHelper, AfterATerminalThatAbortsTheNextOneIsTriedUnlessTheLauncherStarted) {
    const fs::path settings = dir_ / "ajustes.terminal";
    const std::string abort_message =
        "open: a x-terminal-emulator lo paró la señal 6 (SIGABRT) nada más empezar\n";
    // The next emulator may be tried only if the launcher cannot have started, or it would run
    // twice. The second case deletes the settings file before aborting, which the helper must take
    // as the sign that it had started.
    struct Case {
        std::string name;
        std::string before_abort; // what the aborting x-terminal-emulator does first
        bool same_program;        // x-terminal-emulator is a link to the xterm found later
        int status;
        std::vector<std::string> started;
    } cases[] = {
        {"xterm runs it", "", false, 0, {"x-terminal-emulator", "xterm"}},
        {"what it ran had started (the settings file is gone)",
         "rm -f '" + settings.string() + "'",
         false,
         1,
         {"x-terminal-emulator"}},
        {"xterm is the same program", "", true, 1, {"x-terminal-emulator"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fakes_);
        fs::create_directories(fakes_);
        fs::remove(dir_ / "calls");
        fs::remove(dir_ / "terminal-done");
        write_file(settings,
                   "<key>CommandString</key><string>/bin/sh -c echo${IFS%??}ok</string>\n");
        fake("xterm", 0, true);
        // One script under two link names, told apart by the name it is called with. Called as
        // xterm it would run the command and exit with 0, so in the last case a second try of the
        // same program would show up both in the status and in `started`.
        const fs::path aborting = dir_ / "aborting-terminal";
        write_file(aborting, "#!/bin/sh\nprintf '%s\\0' \"${0##*/}\" \"$#\" \"$@\" >> '" +
                                 (dir_ / "calls").string() + "'\n" + c.before_abort +
                                 "\nif [ \"${0##*/}\" = xterm ]; then shift; \"$@\" > '" +
                                 (dir_ / "terminal-output").string() + "'; : > '" +
                                 (dir_ / "terminal-done").string() +
                                 "'; exit 0; fi\nkill -ABRT $$\n");
        fs::permissions(aborting, fs::perms::owner_all);
        if (c.same_program) {
            fs::remove(fakes_ / "xterm");
            fs::create_symlink(aborting, fakes_ / "xterm");
            // A link to a link: both names lead to the same file in the end, which the helper has
            // to notice although the names differ.
            fs::create_symlink(fakes_ / "xterm", fakes_ / "x-terminal-emulator");
        } else {
            fs::create_symlink(aborting, fakes_ / "x-terminal-emulator");
        }
        auto result = run({"-a", "Terminal", settings.string()});
        ASSERT_TRUE(result.finished);
        ASSERT_TRUE(result.termination.exited);
        EXPECT_EQ(result.termination.exit_status, c.status);
        // The message is expected in the first case too, where xterm then takes over and the
        // helper ends with 0.
        EXPECT_EQ(result.err, abort_message);
        std::vector<std::string> started;
        for (const Call& call : calls()) {
            started.push_back(call[0]);
            EXPECT_EQ((Call{call.begin() + 1, call.end()}),
                      (Call{"-e", "/bin/sh", "-c", "echo${IFS%??}ok"}));
        }
        EXPECT_EQ(started, c.started);
        if (c.status == 0) {
            ASSERT_TRUE(terminal_finished());
            EXPECT_EQ(read_file(dir_ / "terminal-output"), "ok\n");
        }
    }
}

TEST_F(OpenHelper, PlainArgumentsGoToXdgOpenAndWrongOnesGiveTheUsage) {
    // The status 3 must come back as the helper's own, and the address with a space must arrive as
    // one argument.
    fake("xdg-open", 3);
    auto plain = run({"https://example.com/a b"});
    EXPECT_EQ(plain.termination.exit_status, 3);
    EXPECT_EQ(calls(), (std::vector<Call>{{"xdg-open", "https://example.com/a b"}}));

    fake("gdbus");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {""},
                                               {"-R"},
                                               {"-R", ""},
                                               {"-R", "/a", "/b"},
                                               {"-a", "Finder", "/x"},
                                               {"-a", "Terminal"},
                                               {"-x"},
                                               {"a", "b"}}) {
        auto result = run(args);
        EXPECT_TRUE(result.termination.exited);
        EXPECT_EQ(result.termination.exit_status, 2) << args.size();
        EXPECT_NE(result.err.find("uso: open"), std::string::npos);
    }
    // Still only the call from the plain address above: both fakes were in place, and none of the
    // wrong argument lists reached them.
    EXPECT_EQ(calls().size(), 1u);
}

} // namespace
} // namespace tramil
