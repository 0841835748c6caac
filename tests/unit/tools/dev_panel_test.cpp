// The substitute panel, as a real process on loopback ports of its own, driven over real HTTP.
#include "app/command_table.hpp"
#include "panel/installation_record.hpp"
#include "panel/state/parse_panel_state.hpp"
#include "status/notices/upload_notifier.hpp"
#include "status/tray_summary.hpp"
#include "support/files.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "tools/program_runs.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace tramil {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

const fs::path PANEL = testing::built_program("tramil-dev-panel");

// HOME is the test's temporary folder, so the installation record and the demo folders that the
// panel writes land there and not in the real home.
std::vector<std::string> environment_for(const fs::path& home) {
    return {"HOME=" + home.string(), "PATH=/usr/bin:/bin"};
}

int port_of(const std::string& line, const std::string& prefix) {
    std::smatch match;
    std::regex pattern("^" + prefix + ": http://[a-z0-9.]+:([0-9]+)/$");
    return std::regex_match(line, match, pattern) ? std::stoi(match[1]) : 0;
}

// One panel process on free ports, stopped with SIGTERM at the end.
class RunningPanel {
  public:
    // `extra` replaces the default arguments and does not add to them: a test that passes its own
    // list must repeat `--step-seconds 0` if the demo is to stand still.
    explicit RunningPanel(const fs::path& home,
                          std::vector<std::string> extra = {"--step-seconds", "0"}) {
        // Port 0 lets the system pick free ports, so panels can run side by side; the real numbers
        // are known only from the lines the panel prints.
        std::vector<std::string> argv = {PANEL.string(), "--port", "0", "--control-port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process::SpawnOptions options;
        options.stdout_mode = process::Stream::Pipe;
        // In a session of its own the panel also leads its own process group, so kill_group() in
        // stop() does not reach the test program.
        options.new_session = true;
        options.environment = environment_for(home);
        std::string error;
        child_ = process::spawn(argv, options, &error);
        if (!child_) {
            // A constructor cannot use the ASSERT macros, which return a value-less result. The
            // failure is recorded, the ports stay 0, and the test stops at its own check of
            // ready().
            ADD_FAILURE() << "could not start the panel: " << error;
            return;
        }
        // One buffer serves both reads, so bytes of the second line that arrive with the first are
        // kept. The order matters too: the panel's line is expected before the control line.
        std::string buffer;
        auto panel_line = testing::read_line(child_->stdout_fd(), buffer, 10s);
        auto control_line = testing::read_line(child_->stdout_fd(), buffer, 10s);
        if (panel_line && control_line) {
            panel_port_ = port_of(*panel_line, "panel");
            control_port_ = port_of(*control_line, "control");
        }
        EXPECT_NE(panel_port_, 0) << panel_line.value_or("(no line)");
        EXPECT_NE(control_port_, 0) << control_line.value_or("(no line)");
    }
    RunningPanel(const RunningPanel&) = delete;
    RunningPanel& operator=(const RunningPanel&) = delete;
    // Does nothing more if the test has already called stop().
    ~RunningPanel() { stop(); }

    bool ready() const { return panel_port_ != 0 && control_port_ != 0; }
    int panel_port() const { return panel_port_; }
    int control_port() const { return control_port_; }

    // Every call returns a new client with its own connection, so a request that hangs in one
    // thread does not hold up those made from another.
    httplib::Client panel(int read_timeout_seconds = 10) const {
        return client(panel_port_, read_timeout_seconds);
    }
    httplib::Client control() const { return client(control_port_, 10); }

    // A failed request or a status other than 200 gives a null document instead of failing here.
    // Callers that use value() pass a default that would fail their own check, so a missing field
    // is noticed.
    nlohmann::json health() const {
        auto res = control().Get("/health");
        return res && res->status == 200 ? nlohmann::json::parse(res->body) : nlohmann::json();
    }

    // SIGTERM and a bounded wait; a panel that does not stop is killed and counted as a failure.
    std::optional<process::Termination> stop() {
        // Already stopped, or never started: there is no process to signal.
        if (!child_) {
            return std::nullopt;
        }
        ::kill(child_->pid(), SIGTERM);
        auto ended = child_->wait_for(10s);
        // After ten seconds without an end the whole group is killed and the process reaped, so no
        // panel outlives the test. `ended` stays empty, and that is how the caller learns that
        // SIGTERM was not enough.
        if (!ended) {
            child_->kill_group();
            child_->wait();
        }
        // Forgetting the child makes a second stop() harmless: once the process is reaped, its
        // number may be given to another one, which must not get the signal.
        child_.reset();
        return ended;
    }

  private:
    static httplib::Client client(int port, int read_timeout_seconds) {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5);
        c.set_read_timeout(read_timeout_seconds);
        return c;
    }

    std::optional<process::Child> child_;
    int panel_port_ = 0;
    int control_port_ = 0;
};

// The meta tag `name` of a page, or nothing.
std::optional<std::string> meta(const std::string& html, const std::string& name) {
    std::smatch match;
    // The tag must be written exactly so, with `name` before `content`. The value is returned as
    // it stands in the page, without decoding entities.
    std::regex pattern("<meta name=\"panel-" + name + "\" content=\"([^\"]*)\">");
    if (std::regex_search(html, match, pattern)) {
        return match[1];
    }
    return std::nullopt;
}

class DevPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so no test tries to start a
        // program that is not there.
        if (!fs::exists(PANEL)) {
            GTEST_SKIP() << PANEL << " is not built (desktop build off)";
        }
    }
    // Belongs to the fixture and so outlives the panel that a test creates in its body: the
    // process is stopped before its home is removed.
    TempDir home_;
};

TEST_F(DevPanelTest, FirstStartLeavesARecordAndFoldersTheAppAccepts) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    const fs::path record_path =
        home_ / "Library/Application Support/es.tramil.tramil/instalacion.json";
    const std::string text = read_file(record_path);
    auto raw = nlohmann::json::parse(text);
    ASSERT_TRUE(raw.is_object());
    // Exactly five members: one added to the record makes this fail until the number is changed
    // here.
    EXPECT_EQ(raw.size(), 5u);
    EXPECT_EQ(raw.value("service", ""), "es.tramil.tramil.ui");

    // The same text goes through the application's own reader, so the paths compared below are
    // those the application would use, not just those written in the file.
    Note note = resolve_installation_record(home_.path().string(), text);
    const fs::path demo = home_ / "tramil-demo";
    EXPECT_EQ(note.service, "es.tramil.tramil.ui");
    EXPECT_EQ(note.library, (demo / "biblioteca").string());
    EXPECT_EQ(note.project, (demo / "proyecto").string());
    EXPECT_EQ(note.workdir, (demo / "trabajo").string());
    EXPECT_EQ(note.sessions, (demo / "sesiones").string());
    EXPECT_TRUE(fs::is_directory(*note.workdir));

    std::size_t channels = 0;
    for (const auto& channel : fs::directory_iterator(note.library)) {
        ASSERT_TRUE(channel.is_directory()) << channel.path();
        ++channels;
        EXPECT_FALSE(fs::is_empty(channel.path())) << channel.path();
    }
    EXPECT_GE(channels, 2u);

    // The agent is the only group read later. The rest of the name is lower-case words joined by
    // single hyphens: `-claude-uno-dos.md` is a valid ending, `-claude-uno--dos.md` is not.
    const std::regex session_name(
        "[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}-(claude|codex)-[a-z0-9]+(-[a-z0-9]+)*\\.md");
    std::set<std::string> agents;
    for (const auto& prompt : fs::directory_iterator(note.sessions)) {
        const std::string name = prompt.path().filename().string();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(name, match, session_name)) << name;
        EXPECT_LE(name.size(), 120u);
        agents.insert(match[1]);
        ASSERT_TRUE(prompt.is_regular_file());
        // More than two bytes, because the file must hold something after the `# ` checked below;
        // the upper limit is 512 KiB.
        EXPECT_GT(prompt.file_size(), 2u);
        EXPECT_LE(prompt.file_size(), 524288u);
        EXPECT_EQ(read_file(prompt.path()).substr(0, 2), "# ");
    }
    // The name pattern admits only these two agents, so what this adds is that both of them have
    // at least one prompt.
    EXPECT_EQ(agents, (std::set<std::string>{"claude", "codex"}));

    auto package = nlohmann::json::parse(read_file(*note.project + "/package.json"));
    EXPECT_TRUE(package["scripts"]["login"].is_string());

    // Only the record itself: no temporary file is left beside it.
    std::vector<std::string> support;
    for (const auto& entry : fs::directory_iterator(record_path.parent_path())) {
        support.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(support, std::vector<std::string>{"instalacion.json"});
    EXPECT_EQ(panel.health().value("record_written", false), true);
}

TEST_F(DevPanelTest, AnExistingRecordIsLeftAsItWas) {
    const fs::path record_path =
        home_ / "Library/Application Support/es.tramil.tramil/instalacion.json";
    // Valid JSON, but with one member only: the panel must not complete it or write it anew.
    const std::string mine = "{\"library\": \"/en/otra/parte\"}";
    write_file(record_path, mine);
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    // The default is the opposite of what is expected, so an answer without the field fails too.
    EXPECT_EQ(panel.health().value("record_written", true), false);
    EXPECT_EQ(read_file(record_path), mine);
    // The demo folders are still made; only the record is left alone.
    EXPECT_TRUE(fs::is_directory(home_ / "tramil-demo/biblioteca"));
}

TEST_F(DevPanelTest, NoInstallWritesNothing) {
    RunningPanel panel(home_.path(), {"--no-install", "--step-seconds", "0"});
    ASSERT_TRUE(panel.ready());
    // Neither the record nor the demo folders, since the home must be wholly empty.
    EXPECT_TRUE(fs::is_empty(home_.path()));
}

TEST_F(DevPanelTest, RootPageCarriesTheVersionRecordsIdentity) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    auto version = panel.panel().Get("/api/version");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    auto record = nlohmann::json::parse(version->body);
    ASSERT_TRUE(record["code"].is_string());
    EXPECT_TRUE(record["version"].is_string());
    // The run in the version record and the one in the control port's health answer must be the
    // same, as both speak of one process.
    EXPECT_EQ(record["run"], panel.health()["run"]);
    EXPECT_EQ(record["settled"], true);

    auto root = panel.panel().Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
    EXPECT_EQ(root->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& html = root->body;
    EXPECT_NE(html.find("<title>Panel (sustituto)</title>"), std::string::npos);
    EXPECT_EQ(meta(html, "code"), record["code"].get<std::string>());
    EXPECT_EQ(meta(html, "version"), record["version"].get<std::string>());
    EXPECT_EQ(meta(html, "run"), record["run"].get<std::string>());
    EXPECT_NE(html.find("window.__panelHold"), std::string::npos);
    EXPECT_EQ(html.find("id=\"freeze\""), std::string::npos);
    for (const char* id : {"reply-show-file", "reply-show-channel", "reply-open-agent",
                           "reply-open-login", "reply-alert", "reply-confirm", "link-https",
                           "link-mailto", "link-other-port", "link-blank", "frame"}) {
        EXPECT_NE(html.find("id=\"" + std::string(id) + "\""), std::string::npos) << id;
    }
    // The only thing loaded from elsewhere is the frame from the control port.
    std::regex sources("(src|href)=\"(http[^\"]*)\"");
    std::set<std::string> remote;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), sources);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == "src") {
            remote.insert((*it)[2]);
        }
    }
    EXPECT_EQ(remote, (std::set<std::string>{
                          "http://127.0.0.1:" + std::to_string(panel.control_port()) + "/frame"}));

    auto frame = panel.control().Get("/frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, 200);
    EXPECT_NE(frame->body.find("frame-invoke"), std::string::npos);
    EXPECT_NE(frame->body.find("frame-webkit"), std::string::npos);

    // Another process is another run.
    TempDir other_home;
    RunningPanel other(other_home.path());
    ASSERT_TRUE(other.ready());
    auto other_root = other.panel().Get("/");
    ASSERT_TRUE(other_root);
    // Needed before the comparison: a missing tag would also differ from the first page's run and
    // let the test pass for the wrong reason.
    ASSERT_TRUE(meta(other_root->body, "run"));
    EXPECT_NE(meta(other_root->body, "run"), meta(html, "run"));
}

// The text of the body's data-config attribute, as the page's script reads it.
nlohmann::json page_config(const std::string& html) {
    std::smatch match;
    if (!std::regex_search(html, match, std::regex("<body data-config=\"([^\"]*)\">"))) {
        // Without the attribute the result is a null document, so the caller's `calls` is no array
        // and its assertion shows the page.
        return nullptr;
    }
    std::string text = match[1];
    // The ampersand must come last. `&amp;lt;` stands for the text `&lt;`: with this order it
    // becomes `&lt;` and stays so, while decoding `&amp;` first would leave `&lt;` to be turned
    // into `<`.
    const std::pair<const char*, const char*> entities[] = {
        {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (auto [entity, character] : entities) {
        text = std::regex_replace(text, std::regex(entity), character);
    }
    return nlohmann::json::parse(text);
}

TEST_F(DevPanelTest, TheCommandButtonsCallTheCommandsOfTheTableWithTheirArguments) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    auto root = panel.panel().Get("/");
    ASSERT_TRUE(root);
    const std::string& html = root->body;
    nlohmann::json calls = page_config(html)["calls"];
    ASSERT_TRUE(calls.is_array() && !calls.empty()) << html;

    std::set<std::string_view> called;
    std::size_t at = 0;
    for (const nlohmann::json& call : calls) {
        const std::string id = call["id"];
        SCOPED_TRACE(id);
        const std::string command = call["command"];
        const CommandEntry* entry = nullptr;
        // Stays null when no row has the command's name, and the assertion below then reports a
        // button that calls something unknown.
        for (const CommandEntry& row : command_table()) {
            entry = row.name == command ? &row : entry;
        }
        ASSERT_NE(entry, nullptr) << command << " is not in the command table";
        called.insert(entry->name);
        ASSERT_TRUE(call["args"].is_object());
        // A command without arguments must be called with an empty object, and any other with
        // exactly one member, the one its row names.
        if (entry->arguments == NO_ARGUMENTS) {
            EXPECT_TRUE(call["args"].empty()) << call["args"];
        } else {
            EXPECT_EQ(call["args"].size(), 1u) << call["args"];
            EXPECT_TRUE(call["args"].contains(entry->arguments.member)) << call["args"];
        }
        // The buttons stand in the page in the order of the calls, so Tab goes through them so.
        std::size_t button = html.find("<button id=\"call-" + id + "\">");
        ASSERT_NE(button, std::string::npos);
        // Strictly greater, so a repeated id fails as well: find() returns the first button with
        // that id, whose position is not beyond `at`.
        EXPECT_GT(button, at);
        at = button;
    }
    // Nothing before the first button takes the focus.
    std::string before = html.substr(0, html.find("<button id=\"call-"));
    // Only the part from `<body` up to the first command button is searched. The pattern wants a
    // space or `>` after the tag's name, so `<a href` is caught but `<article>` is not.
    before = before.substr(before.find("<body"));
    EXPECT_FALSE(std::regex_search(
        before, std::regex("<(a|button|input|select|textarea|iframe)[ >]|tabindex")))
        << before;
    // Every command of the panel's pages has a button.
    for (const CommandEntry& row : command_table()) {
        // Checked in the other direction: above, every button had to have a command; here, every
        // command with the `panel` capability must have been called by some button.
        if (row.capability == "panel") {
            EXPECT_TRUE(called.contains(row.name)) << row.name << " has no button";
        }
    }
}

TEST_F(DevPanelTest, TheNextPageFollowsTheVersionRecordSetThroughControl) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    const std::string record =
        R"({"code":"c0ffee12","version":"2.0.0","run":"r-2","settled":false})";
    auto set = panel.control().Post("/version", record, "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    auto served = panel.panel().Get("/api/version");
    ASSERT_TRUE(served);
    // Compared as text, so the record must be served as it was posted and not parsed and written
    // again with other spacing or order.
    EXPECT_EQ(served->body, record);
    auto page = panel.panel().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(meta(page->body, "code"), "c0ffee12");
    EXPECT_EQ(meta(page->body, "version"), "2.0.0");
    EXPECT_EQ(meta(page->body, "run"), "r-2");

    // The array form, and a record that is no record at all.
    ASSERT_TRUE(panel.control().Post("/version", R"(["abc", null, "r-3"])", "application/json"));
    page = panel.panel().Get("/");
    ASSERT_TRUE(page);
    // The array is read as code, version and run. The null in the middle leaves out the version
    // tag alone, and the run after it keeps its place.
    EXPECT_EQ(meta(page->body, "code"), "abc");
    EXPECT_EQ(meta(page->body, "version"), std::nullopt);
    EXPECT_EQ(meta(page->body, "run"), "r-3");

    // A body that is not JSON, with a failing status: the version address repeats both as given,
    // while the root page is still served, only without the code tag.
    ASSERT_TRUE(panel.control().Post("/version?status=500", "roto", "text/plain"));
    served = panel.panel().Get("/api/version");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 500);
    EXPECT_EQ(served->body, "roto");
    page = panel.panel().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(meta(page->body, "code"), std::nullopt);

    // Deleting the set record brings back the panel's own, with the run of this process.
    ASSERT_TRUE(panel.control().Delete("/version"));
    page = panel.panel().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(meta(page->body, "code"), "sustituto-1");
    EXPECT_EQ(meta(page->body, "run"), panel.health()["run"].get<std::string>());
}

TEST_F(DevPanelTest, RootOptionsDropTheMetaTagsOrTheHoldFunction) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    struct Case {
        std::string query;
        bool meta;
        bool hold;
        // The delay expected in the page's freeze script, as text; nothing when there must be no
        // such script.
        std::optional<std::string> freeze;
    };
    // The cases run one after another on the same panel. The last one, a plain `mode=normal` after
    // a case that switched off both the tags and the function, shows that options are not carried
    // over from one request to the next.
    const std::vector<Case> cases = {
        {"mode=normal&meta=0", false, true, std::nullopt},
        {"mode=normal&hold_function=false", true, false, std::nullopt},
        {"mode=freeze", true, true, "0"},
        {"mode=freeze&after_ms=1500&meta=0&hold_function=0", false, false, "1500"},
        {"mode=normal", true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto set = panel.control().Post("/root?" + c.query, "", "text/plain");
        ASSERT_TRUE(set);
        ASSERT_EQ(set->status, 200) << set->body;
        auto page = panel.panel().Get("/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(meta(page->body, "code").has_value(), c.meta);
        EXPECT_EQ(page->body.find("window.__panelHold") != std::string::npos, c.hold);
        if (c.freeze) {
            EXPECT_NE(page->body.find("<script id=\"freeze\">"), std::string::npos);
            // The delay closes the timer call: `after_ms=1500` must give `}, 1500)` after the
            // endless loop, and a freeze without `after_ms` gives `}, 0)`.
            EXPECT_NE(page->body.find("for (;;) {} }, " + *c.freeze + ")"), std::string::npos);
        } else {
            EXPECT_EQ(page->body.find("id=\"freeze\""), std::string::npos);
        }
    }
    // Each has one bad value: an unknown mode, a status that is not valid in HTTP, a negative
    // delay and a switch that is not one of the accepted words.
    for (const char* bad : {"mode=sleep", "mode=status&status=42", "mode=freeze&after_ms=-1",
                            "mode=normal&meta=yes"}) {
        auto refused = panel.control().Post(std::string("/root?") + bad, "", "text/plain");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << bad;
    }
}

TEST_F(DevPanelTest, HoldTextIsWhatThePagesHoldFunctionReads) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    auto hold = panel.panel().Get("/api/hold");
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->body, "");
    // The accented letter makes the text longer in bytes than in characters, so a length counted
    // wrongly would show in the comparison.
    ASSERT_TRUE(panel.control().Post("/hold", "guardando el vídeo", "text/plain"));
    hold = panel.panel().Get("/api/hold");
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->body, "guardando el vídeo");
    // Posting an empty text is how a hold is released.
    ASSERT_TRUE(panel.control().Post("/hold", "", "text/plain"));
    hold = panel.panel().Get("/api/hold");
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->body, "");
}

TEST_F(DevPanelTest, AFixedStateDocumentIsServedByteForByte) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    struct Case {
        int status;
        std::string body;
    };
    // Answers that a reader of the state may have to cope with: no JSON, a failing status, bytes
    // that are not valid UTF-8, a redirection without a body and an empty library. The client does
    // not follow redirections by default, so the 302 itself is seen.
    const std::vector<Case> cases = {
        {200, "nonsense"},
        {500, "{}"},
        {200, std::string("{\"library\": \"\xff\xfe\"}")},
        {302, ""},
        {200, "{\"library\": []}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto set = panel.control().Post("/state?status=" + std::to_string(c.status), c.body,
                                        "application/octet-stream");
        ASSERT_TRUE(set);
        ASSERT_EQ(set->status, 200);
        auto served = panel.panel().Get("/api/state");
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, c.status);
        EXPECT_EQ(served->body, c.body);
    }
    ASSERT_TRUE(panel.control().Delete("/state"));
    auto demo = panel.panel().Get("/api/state");
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->status, 200);
    // Once the fixed document is gone, the demo state must be back and be accepted by the
    // application's parser.
    EXPECT_TRUE(parse_panel_state(demo->body)) << demo->body;

    auto refused = panel.control().Post("/state?status=abc", "{}", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
}

TEST_F(DevPanelTest, DemoUploadsMoveOnAndEndWellAndBadly) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    const std::string library = (home_ / "tramil-demo/biblioteca").string();
    // The snapshot that each cycle hands to the next. It starts empty, as nothing has been read
    // before the first step.
    std::optional<UploadSnapshot> reference;
    std::set<std::string> titles;
    std::set<std::string> lines;
    std::set<std::string> states_at_start;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        auto served = panel.panel().Get("/api/state");
        ASSERT_TRUE(served);
        ASSERT_EQ(served->status, 200);
        auto reading = parse_panel_state(served->body);
        ASSERT_TRUE(reading) << error_text(reading);
        for (const auto& channel : reading->library) {
            for (const auto& video : channel.videos) {
                ASSERT_TRUE(fs::is_regular_file(video.file)) << video.file;
                // A search for the prefix from the end that may only match at position 0, so it
                // means that the path starts with the library folder.
                EXPECT_EQ(video.file.rfind(library + "/", 0), 0u) << video.file;
                // Only the first reading counts here: the demo must already show uploads waiting
                // and under way before any step is taken.
                if (step == 0) {
                    for (const auto& [network, status] : video.status) {
                        states_at_start.insert(status.state);
                    }
                }
            }
        }
        lines.insert(summary_line(count_uploads(*reading)));
        auto cycle = upload_notice_cycle(std::move(reference), *reading);
        for (const auto& notice : cycle.notices) {
            titles.insert(notice.title);
        }
        // The snapshot was moved into the call above, so it has to be replaced before the next
        // round uses it.
        reference = std::move(cycle.reference);
        auto advanced = panel.control().Post("/state/advance", "", "text/plain");
        ASSERT_TRUE(advanced);
        // The count starts at 0, so the first advance answers 1. Demanding the exact number also
        // shows that no step came by itself, which is why the panel runs with `--step-seconds 0`.
        EXPECT_EQ(nlohmann::json::parse(advanced->body)["step"], step + 1);
    }
    EXPECT_TRUE(states_at_start.count("queued") && states_at_start.count("uploading"));
    EXPECT_TRUE(titles.count("Subida terminada")) << titles.size();
    EXPECT_TRUE(titles.count("Subida fallida")) << titles.size();
    // At least four different summary lines over the sixty steps, so the demo really changes what
    // the tray would say.
    EXPECT_GT(lines.size(), 3u);
}

TEST_F(DevPanelTest, DemoStepsAlsoComeWithTime) {
    RunningPanel panel(home_.path(), {"--step-seconds", "1"});
    ASSERT_TRUE(panel.ready());
    // Fifteen seconds for a step due after one, which leaves room for a slow machine.
    EXPECT_TRUE(testing::eventually(
        [&] { return panel.health().value("demo_step", std::uint64_t{0}) > 0; }, 15s));
}

TEST_F(DevPanelTest, RootAnswersAGivenStatus) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    ASSERT_TRUE(panel.control().Post("/root?mode=status&status=503", "caído", "text/plain"));
    auto root = panel.panel().Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 503);
    EXPECT_EQ(root->body, "caído");

    ASSERT_TRUE(
        panel.control().Post("/root?mode=status&status=302&location=/otra", "", "text/plain"));
    root = panel.panel().Get("/");
    ASSERT_TRUE(root);
    // The client stops at the redirection, so its status and `Location` can be read.
    EXPECT_EQ(root->status, 302);
    EXPECT_EQ(root->get_header_value("Location"), "/otra");

    // Reset also undoes what was set for the root page.
    ASSERT_TRUE(panel.control().Post("/reset", "", "text/plain"));
    root = panel.panel().Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
}

TEST_F(DevPanelTest, AHangingRootAnswersOnlyAfterReset) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    ASSERT_TRUE(panel.control().Post("/root?mode=hang", "", "text/plain"));

    // With a read timeout of one second the client gives up and returns no response, which is what
    // a hanging page looks like from outside.
    auto impatient = panel.panel(1).Get("/");
    EXPECT_FALSE(impatient);
    // The other endpoints keep answering.
    auto state = panel.panel().Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);

    // Written by the thread and read only after join(), so it needs no lock. A request without a
    // response would leave -1.
    int status = 0;
    std::thread waiting([&] {
        auto res = panel.panel(30).Get("/");
        status = res ? res->status : -1;
    });
    // The impatient request still hangs on the panel's side too.
    bool hanging = testing::eventually([&] { return panel.health().value("hanging", 0) >= 2; });
    EXPECT_TRUE(hanging);
    ASSERT_TRUE(panel.control().Post("/reset", "", "text/plain"));
    waiting.join();
    EXPECT_EQ(status, 200);
    // The default is -1 so that an answer without the field is not taken for a count of zero.
    EXPECT_TRUE(testing::eventually([&] { return panel.health().value("hanging", -1) == 0; }));
}

TEST_F(DevPanelTest, SigtermStopsItEvenWhileARequestHangs) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    ASSERT_TRUE(panel.control().Post("/root?mode=hang", "", "text/plain"));
    std::thread waiting([&] { panel.panel(30).Get("/"); });
    // SIGTERM must find the request already hanging; sent earlier, it would only test the stop of
    // an idle panel.
    EXPECT_TRUE(testing::eventually([&] { return panel.health().value("hanging", 0) == 1; }));
    auto ended = panel.stop();
    // Joined before the assertion below, which may leave the test at once: destroying a thread
    // that has not been joined ends the whole program.
    waiting.join();
    ASSERT_TRUE(ended) << "the panel did not stop on SIGTERM";
    EXPECT_TRUE(ended->success()) << ended->describe("tramil-dev-panel");
}

TEST_F(DevPanelTest, RepliesAreLoggedInOrderAndCleared) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    const nlohmann::json first = {
        {"id", "show-file"}, {"ok", true}, {"value", nullptr}, {"shown", "null"}};
    const nlohmann::json second = {{"id", "open-login-bad"},
                                   {"ok", false},
                                   {"error", "El alias no vale."},
                                   {"shown", "El alias no vale."}};
    for (const auto& entry : {first, second}) {
        // As the page sends them: a no-cors POST, so plain text.
        auto res = panel.control().Post("/replies", entry.dump(), "text/plain;charset=UTF-8");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    // An entry must be an object. The list read next holds only the two good ones, so the refused
    // one was not logged either.
    auto refused = panel.control().Post("/replies", "[1]", "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);

    auto log = panel.control().Get("/replies");
    ASSERT_TRUE(log);
    EXPECT_EQ(nlohmann::json::parse(log->body), nlohmann::json::array({first, second}));
    ASSERT_TRUE(panel.control().Delete("/replies"));
    log = panel.control().Get("/replies");
    ASSERT_TRUE(log);
    EXPECT_EQ(nlohmann::json::parse(log->body), nlohmann::json::array());

    // One entry is logged again first, so that the empty list after the reset is due to the reset.
    ASSERT_TRUE(panel.control().Post("/replies", first.dump(), "text/plain"));
    ASSERT_TRUE(panel.control().Post("/reset", "", "text/plain"));
    log = panel.control().Get("/replies");
    ASSERT_TRUE(log);
    EXPECT_EQ(nlohmann::json::parse(log->body), nlohmann::json::array());
}

// Listening sockets of /proc/net/tcp and tcp6 by port: the local addresses, in hexadecimal.
std::vector<std::string> listening_addresses(int port) {
    // Room for the four hexadecimal digits of the highest port, 65535 (`FFFF`), and the closing
    // NUL. The table writes ports in this form: 3461 is `0D85`.
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, "%04X", port);
    std::vector<std::string> addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // The first line holds the column titles. If a table cannot be opened, this and the loop
        // read nothing and it adds no address.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            auto colon = local.rfind(':');
            // State `0A` is a listening socket; without this test, connections of the same port
            // would be counted too. The port is what follows the last colon of the local address.
            if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == wanted) {
                addresses.push_back(local.substr(0, colon));
            }
        }
    }
    return addresses;
}

TEST_F(DevPanelTest, EachPortServesOnlyItsOwnEndpointsOnLoopbackOnly) {
    RunningPanel panel(home_.path());
    ASSERT_TRUE(panel.ready());
    for (const char* path : {"/health", "/replies", "/frame"}) {
        auto res = panel.panel().Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
    }
    auto reset = panel.panel().Post("/reset", "", "text/plain");
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->status, 404);
    for (const char* path : {"/api/state", "/api/version", "/api/hold"}) {
        auto res = panel.control().Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
    }
    EXPECT_EQ(listening_addresses(panel.panel_port()), std::vector<std::string>{"0100007F"});
    EXPECT_EQ(listening_addresses(panel.control_port()), std::vector<std::string>{"0100007F"});
}

TEST_F(DevPanelTest, CommandLine) {
    auto help = testing::run_program({PANEL.string(), "--help"}, environment_for(home_.path()));
    ASSERT_TRUE(help.finished);
    EXPECT_TRUE(help.termination.success());
    EXPECT_NE(help.out.find("--control-port"), std::string::npos);
    // The help must also mention this port number.
    EXPECT_NE(help.out.find("3461"), std::string::npos);

    // A missing value, one that is no number, a port above 65535, an unknown option, the same port
    // for both servers and a negative period.
    const std::vector<std::vector<std::string>> wrong = {
        {"--port"},
        {"--port", "x"},
        {"--port", "70000"},
        {"--bogus"},
        {"--port", "4000", "--control-port", "4000"},
        {"--step-seconds", "-1"},
    };
    for (const auto& args : wrong) {
        std::vector<std::string> argv = {PANEL.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto run = testing::run_program(argv, environment_for(home_.path()));
        ASSERT_TRUE(run.finished);
        // 64 is the conventional exit status for wrong usage (EX_USAGE), distinct from the 1 that
        // a port in use gives.
        EXPECT_TRUE(run.termination.exited && run.termination.exit_status == 64)
            << args.front() << ": " << run.termination.describe("tramil-dev-panel");
        EXPECT_NE(run.err.find("uso: tramil-dev-panel"), std::string::npos) << run.err;
    }
    // Neither the help nor the refused command lines may have created anything in the home.
    EXPECT_TRUE(fs::is_empty(home_.path()));
}

TEST_F(DevPanelTest, APortInUseIsAnError) {
    RunningPanel first(home_.path());
    ASSERT_TRUE(first.ready());
    auto second = testing::run_program(
        {PANEL.string(), "--port", std::to_string(first.panel_port()), "--control-port", "0"},
        environment_for(home_.path()));
    ASSERT_TRUE(second.finished);
    EXPECT_TRUE(second.termination.exited && second.termination.exit_status == 1)
        << second.termination.describe("tramil-dev-panel");
    EXPECT_NE(
        second.err.find("no se puede escuchar en 127.0.0.1:" + std::to_string(first.panel_port())),
        std::string::npos)
        << second.err;
}

} // namespace
} // namespace tramil
