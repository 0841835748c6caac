// The Linux launchctl helper, run for real with a temporary HOME whose LaunchAgents folder holds
// the agents. The labels are unique to each test, so no systemd user unit can answer for them.
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "tools/program_runs.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <unistd.h>

namespace tramil {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using namespace std::chrono_literals;

const fs::path LAUNCHCTL = testing::built_program("libexec/tramil/launchctl");

// Counts newline characters, so a last line still without its newline is left out: "a", a newline
// and "b" give 1. A test that has waited for a count of 1 can then read that line whole.
std::size_t line_count(const fs::path& path) {
    std::string text = read_file(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string unique_label() {
    // Joins a random number and the process id, so 123 in process 45 gives
    // es.tramil.prueba.l12345. This keeps test programs that run at the same time from answering
    // to each other's labels.
    std::random_device random;
    return "es.tramil.prueba.l" + std::to_string(random()) + std::to_string(::getpid());
}

std::string target(const std::string& label) {
    return "gui/" + std::to_string(::getuid()) + "/" + label;
}

std::string plist_string(const std::string& text) {
    // The texts used here hold no markup characters (the agent's script lives in a file).
    return "<string>" + text + "</string>";
}

// Label and arguments go in unescaped, and `extra` goes in as it comes, right after the array, so
// it must be complete key and value pairs of the outer dict, or empty. Empty `arguments` give an
// empty array, which one test uses as an unusable agent.
std::string agent_plist(const std::string& label, const std::vector<std::string>& arguments,
                        const std::string& extra) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n<key>Label</key>" +
                      plist_string(label) + "\n<key>ProgramArguments</key>\n<array>\n";
    for (const auto& argument : arguments) {
        xml += plist_string(argument) + "\n";
    }
    return xml + "</array>\n" + extra + "</dict>\n</plist>\n";
}

// The processes whose command line holds `tag`, by id.
std::vector<pid_t> processes_tagged(const std::string& tag) {
    std::vector<pid_t> found;
    if (tag.empty()) {
        return found;
    }
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Entries of /proc with all-digit names are processes. Skipping the others also keeps
        // std::stoi below from throwing.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string stat = read_file(entry.path() / "stat");
        // The line reads like `42 (sh) S 1`, and the name in brackets may itself hold spaces or
        // brackets, so its end is searched from the right. Here close is 6 and the state letter is
        // at 8. A zombie (Z) counts as ended: it only waits for its parent to collect it.
        auto close = stat.rfind(')');
        if (close == std::string::npos || stat.size() < close + 3 || stat[close + 2] == 'Z') {
            continue;
        }
        // The arguments in cmdline are separated by null bytes, which std::string::find passes
        // over like any other character. The `sleep 1` that an agent runs does not carry the tag,
        // so the tests expect one process for each running agent.
        std::string cmdline = read_file(entry.path() / "cmdline");
        if (cmdline.find(tag) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// Gives each test its own HOME, label and tag. The tag is handed to the agent as an argument and
// so shows in its command line; that is how the tests count running agents and how TearDown finds
// those still up.
class LaunchctlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(LAUNCHCTL)) {
            GTEST_SKIP() << LAUNCHCTL << " is not built (desktop build off)";
        }
        label_ = unique_label();
        // The helper's own command line holds the label but not this longer text, so
        // processes_tagged does not take a running launchctl for an agent.
        tag_ = "tramil-agent-" + label_;
        fs::create_directories(home_ / "Library/LaunchAgents");
        // Working folder of the long-running agent. Its log folder, Library/Logs/agente, is not
        // created here, so the log checks hold only if starting the agent creates it.
        fs::create_directories(home_ / "trabajo");
    }
    // Agents are not our children (they were started detached): end them by process group.
    void TearDown() override {
        if (tag_.empty()) {
            return; // skipped before any agent was started; an empty tag would match everything
        }
        for (pid_t pid : processes_tagged(tag_)) {
            ::kill(-pid, SIGKILL); // an agent leads its own group; fails harmlessly otherwise
            ::kill(pid, SIGKILL);
        }
        // A killed process may still exist for a moment after kill returns. home_ is destroyed
        // only after TearDown, so waiting here keeps a live agent from writing to a folder that is
        // being removed.
        EXPECT_TRUE(testing::eventually([&] { return processes_tagged(tag_).empty(); }));
    }

    testing::ProgramRun kickstart(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {LAUNCHCTL.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing::run_program(
            argv, {"HOME=" + home_.path().string(), "PATH=/usr/local/bin:/usr/bin:/bin"});
    }
    testing::ProgramRun kickstart() { return kickstart({"kickstart", target(label_)}); }

    void install(const std::string& file_name, const std::string& content) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the helper reads it. An existing file of that name is replaced.
        std::ofstream(home_ / "Library/LaunchAgents" / file_name) << content;
    }

    // An agent that notes each start in `starts`, prints to both streams and then stays up.
    void install_long_running_agent(const std::string& file_name) {
        // The script gets the tag as $1, which it ignores, and `argumento` as $2; $$ is its
        // process id. `starts` is a relative path and so lands in the WorkingDirectory, and >>
        // adds one line for each start.
        const fs::path script = home_ / "agente.sh";
        std::ofstream(script) << "echo \"$$ $2 $SALUDO\" >> starts\necho salida\n"
                                 "echo errores >&2\nwhile :; do sleep 1; done\n";
        const std::string extra =
            "<key>WorkingDirectory</key>" + plist_string((home_ / "trabajo").string()) +
            "\n<key>EnvironmentVariables</key>\n<dict><key>SALUDO</key>" + plist_string("hola") +
            "</dict>\n<key>StandardOutPath</key>" +
            plist_string((home_ / "Library/Logs/agente/salida.log").string()) +
            "\n<key>StandardErrorPath</key>" +
            plist_string((home_ / "Library/Logs/agente/errores.log").string()) + "\n";
        install(file_name,
                agent_plist(label_, {"/bin/sh", script.string(), tag_, "argumento"}, extra));
    }

    TempDir home_;
    std::string label_;
    std::string tag_;
};

TEST_F(LaunchctlTest, StartsTheLaunchAgentDetachedWithItsSettings) {
    install_long_running_agent(label_ + ".plist");
    auto run = kickstart();
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.termination.success())
        << run.termination.describe("launchctl") << ": " << run.err;
    EXPECT_EQ(run.err, "");

    const fs::path starts = home_ / "trabajo/starts";
    ASSERT_TRUE(testing::eventually([&] { return line_count(starts) == 1; }));
    // The line reads like `4321 argumento hola`: the process id, the argument after the tag and
    // the value of SALUDO from EnvironmentVariables.
    std::istringstream line(read_file(starts));
    pid_t pid = 0;
    std::string argument, greeting;
    line >> pid >> argument >> greeting;
    EXPECT_EQ(argument, "argumento");
    EXPECT_EQ(greeting, "hola");
    EXPECT_TRUE(testing::eventually([&] {
        return read_file(home_ / "Library/Logs/agente/salida.log") == "salida\n" &&
               read_file(home_ / "Library/Logs/agente/errores.log") == "errores\n";
    }));
    // A session of its own, and no longer a child of anything we started.
    EXPECT_EQ(::getsid(pid), pid);
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    EXPECT_NE(parent, ::getpid());
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0"), "/dev/null");
}

TEST_F(LaunchctlTest, AKickstartWhileTheAgentRunsStartsNoSecondOne) {
    install_long_running_agent(label_ + ".plist");
    ASSERT_TRUE(kickstart().termination.success());
    const fs::path starts = home_ / "trabajo/starts";
    ASSERT_TRUE(testing::eventually([&] { return line_count(starts) == 1; }));

    auto again = kickstart();
    ASSERT_TRUE(again.finished);
    EXPECT_TRUE(again.termination.success()) << again.err;
    // The helper returns only once a program it starts has been executed, so a second instance
    // would already be there.
    EXPECT_EQ(processes_tagged(tag_).size(), 1u);

    // Once the agent has ended, the next kickstart starts it again.
    for (pid_t pid : processes_tagged(tag_)) {
        ::kill(-pid, SIGKILL);
    }
    // Without this wait the next kickstart could still find the old agent running and start
    // nothing.
    ASSERT_TRUE(testing::eventually([&] { return processes_tagged(tag_).empty(); }));
    auto after = kickstart();
    ASSERT_TRUE(after.finished);
    EXPECT_TRUE(after.termination.success()) << after.err;
    EXPECT_TRUE(testing::eventually([&] { return line_count(starts) == 2; }));
    EXPECT_EQ(processes_tagged(tag_).size(), 1u);
}

// The file name says nothing of the label here, so the helper has to look inside the plists to
// find the agent, and an unreadable one beside it must not stop the search.
TEST_F(LaunchctlTest, TheAgentIsFoundByItsLabelWhateverItsFileName) {
    install_long_running_agent("otro-nombre.plist");
    install("roto.plist", "esto no es un plist");
    auto run = kickstart();
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.termination.success()) << run.err;
    EXPECT_TRUE(testing::eventually([&] { return line_count(home_ / "trabajo/starts") == 1; }));
}

TEST_F(LaunchctlTest, UnknownServices) {
    // Serves two cases: a plist is present whose label is not the one asked for, and a label used
    // as a path would lead to this real file, LaunchAgents/../LaunchAgents/otro.plist, yet must be
    // refused.
    install("otro.plist", agent_plist("es.tramil.otro", {"/bin/true"}, ""));
    const std::string uid = std::to_string(::getuid());
    auto to_create = [](const std::string& label) {
        return "No hay ningún agente definido para " + label + ": crea ~/Library/LaunchAgents/" +
               label + ".plist con su Label y sus ProgramArguments.\n";
    };
    const std::string other_uid = std::to_string(::getuid() + 1);
    const struct {
        std::string uid;
        std::string label;
        std::string message;
    } cases[] = {
        {uid, label_, to_create(label_)}, // no agent at all
        // A file of that name is missing; the other has another label.
        {uid, "es.tramil.otro.x", to_create("es.tramil.otro.x")},
        // Never a path.
        {uid, "../LaunchAgents/otro",
         "../LaunchAgents/otro no es una etiqueta de agente válida.\n"},
        // Another user's domain.
        {other_uid, label_,
         "No hay ningún agente " + label_ + " en la sesión del usuario " + other_uid + ".\n"},
    };
    for (const auto& c : cases) {
        auto run = kickstart({"kickstart", "gui/" + c.uid + "/" + c.label});
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.termination.exited && run.termination.exit_status == 113)
            << c.label << ": " << run.termination.describe("launchctl");
        EXPECT_EQ(run.err, c.message);
    }
}

TEST_F(LaunchctlTest, WrongArgumentsGiveTheUsage) {
    const std::string uid = std::to_string(::getuid());
    // No agent is installed here, so a request taken as well formed would end with 113, as in the
    // test above; 64 shows that the form is checked first. That covers an empty label and a user
    // id that is no number.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"kickstart"},
        {"list"},
        {"kickstart", "-k", "gui/" + uid + "/" + label_},
        {"kickstart", "gui/" + uid + "/" + label_, "de más"},
        {"kickstart", "gui/" + uid},
        {"kickstart", "gui/" + uid + "/"},
        {"kickstart", "gui/abc/" + label_},
        {"kickstart", "user/" + uid + "/" + label_},
    };
    for (const auto& args : wrong) {
        auto run = kickstart(args);
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.termination.exited && run.termination.exit_status == 64)
            << ::testing::PrintToString(args) << ": " << run.termination.describe("launchctl");
        EXPECT_EQ(run.err, "Usage: launchctl kickstart gui/<uid>/<label>\n");
    }
}

TEST_F(LaunchctlTest, UnusableAgentsAreReported) {
    struct Case {
        std::string name;
        std::string content;
        int status;
        std::string says;
    };
    // Status 78 goes with a plist that cannot be used as written, 1 with a valid one whose program
    // cannot be started.
    const std::vector<Case> cases = {
        {"not a plist", "<plist><dict><key>Label</key>", 78, "no se puede leer"},
        {"empty arguments", agent_plist(label_, {}, ""), 78, "ProgramArguments"},
        {"no program",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>Label</key>" +
             plist_string(label_) + "</dict></plist>\n",
         78, "no dice qué programa arrancar"},
        {"program missing", agent_plist(label_, {"/no/existe/programa"}, ""), 1,
         "no se pudo arrancar /no/existe/programa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file. It is named after the label, so even the plist that
        // cannot be parsed is expected to be reported as unreadable and not as an unknown service.
        install(label_ + ".plist", c.content);
        auto run = kickstart();
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.termination.exited && run.termination.exit_status == c.status)
            << run.termination.describe("launchctl") << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace tramil
