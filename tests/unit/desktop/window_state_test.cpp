#include "desktop/window_state.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tramil::desktop {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::read_file;
using testing::write_file;

WindowState placed(int width, int height, int x, int y) {
    WindowState state;
    state.width = width;
    state.height = height;
    state.x = x;
    state.y = y;
    return state;
}

class WindowStateFileTest : public ::testing::Test {
  protected:
    fs::path file() const { return folder / WINDOW_STATE_FILE; }
    fs::path set_aside() const { return folder / WINDOW_STATE_SET_ASIDE; }

    testing::LogCapture log;
    testing::TempDir dir;
    fs::path folder = dir / "support";
    WindowStateFile states{folder};
};

TEST_F(WindowStateFileTest, SavesCompactlyAndLoadsBack) {
    WindowState main = placed(1200, 800, 10, -20);
    main.maximized = true;
    WindowState other;
    other.width = 300;
    other.height = 200;
    other.decorated = false;
    ASSERT_TRUE(states.save({{"main", main}, {"other", other}}).ok());
    EXPECT_EQ(read_file(file()),
              R"({"main":{"decorations":true,"fullscreen":false,"height":800,"maximized":true,)"
              R"("width":1200,"x":10,"y":-20},"other":{"decorations":false,"fullscreen":false,)"
              R"("height":200,"maximized":false,"width":300}})"
              "\n");
    EXPECT_EQ(states.load("main"), main);
    EXPECT_EQ(states.load("other"), other);
    EXPECT_EQ(states.load("third"), std::nullopt);
    EXPECT_THAT(log.messages(), IsEmpty());
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(WindowStateFileTest, KeepsOnlySmallAndShallowEntriesOfOtherWindows) {
    std::string deep = std::string(FOREIGN_ENTRY_MAX_DEPTH + 1, '[') +
                       std::string(FOREIGN_ENTRY_MAX_DEPTH + 1, ']');
    std::string shallow =
        std::string(FOREIGN_ENTRY_MAX_DEPTH, '[') + std::string(FOREIGN_ENTRY_MAX_DEPTH, ']');
    write_file(file(),
               "{\n  \"small\": {\"a\": [1, 2]},\n  \"odd\": [123456789012345678901234567890, "
               "1e400, \"\\ud83d\"],\n  \"large\": \"" +
                   std::string(FOREIGN_ENTRY_MAX_BYTES, 'x') + "\",\n  \"deep\": " + deep +
                   ",\n  \"shallow\": " + shallow + "\n}\n");
    ASSERT_TRUE(states.save({{"main", placed(640, 480, 0, 0)}}).ok());
    EXPECT_EQ(read_file(file()),
              R"({"main":{"decorations":true,"fullscreen":false,"height":480,"maximized":false,)"
              R"("width":640,"x":0,"y":0},"odd":[1.2345678901234568e+29,1.7976931348623157e+308,)"
              "\"\xEF\xBF\xBD\"],\"shallow\":" +
                  shallow + R"(,"small":{"a":[1,2]}})" + "\n");
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_F(WindowStateFileTest, AFileThatCannotBeReadIsSetAsideAndDefaultsStart) {
    struct Case {
        std::string name;
        std::string content;
        std::string why;
    } cases[] = {
        {"not JSON", "{\"main\": {", "no es JSON válido: "},
        {"an array", "[]", "no es un objeto JSON"},
        {"cut short in a string", "{\"main\": {\"width\": 800}, \"x\": \"ab",
         "no es JSON válido: "},
        {"an unclosed bracket", "{\"main\": [}", "no es JSON válido: "},
        {"an empty member", "{\"main\": 1,}", "no es JSON válido: "},
        {"text after the object", "{\"a\": 1} x", "no es JSON válido: "},
        {"too large", "{\"x\":\"" + std::string(WINDOW_STATE_MAX_BYTES, 'x') + "\"}",
         "pasa de 1024 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file(), c.content);
        std::size_t lines = log.messages().size();
        EXPECT_EQ(states.load("main"), std::nullopt);
        EXPECT_FALSE(fs::exists(file()));
        EXPECT_EQ(read_file(set_aside()), c.content);
        std::vector<std::string> written = log.messages();
        ASSERT_EQ(written.size(), lines + 1);
        EXPECT_THAT(written.back(), ::testing::StartsWith("ventana: .window-state.json no se puede "
                                                          "leer (" +
                                                          c.why));
        EXPECT_THAT(written.back(),
                    ::testing::EndsWith("; se aparta como .window-state.json.unreadable y se "
                                        "empieza con los valores por defecto"));
        // The next save starts afresh.
        ASSERT_TRUE(states.save({{"main", placed(500, 400, 1, 2)}}).ok());
        EXPECT_EQ(states.load("main"), placed(500, 400, 1, 2));
        fs::remove(file());
    }
}

TEST_F(WindowStateFileTest, AnEntryThatCannotBeReadIsLeftOutAndTheOthersKept) {
    const std::string main = R"("main": {"width": 800, "height": 600, "x": 5, "y": 6})";
    const std::string other = R"("other": {"width": 300, "height": 200})";
    struct Case {
        std::string name;
        std::string bad;
        std::string said; // how the line names the entry left out
    } cases[] = {
        {"a byte that is not UTF-8 in a value", "\"broken\": {\"title\": \"caf\xe9\"}", "«broken»"},
        {"a byte that is not UTF-8 in its label", "\"caf\xe9\": {\"width\": 1}",
         "sin nombre legible"},
        {"nested 200000 deep", "\"deep\": " + std::string(200000, '[') + std::string(200000, ']'),
         "«deep»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& text :
             {"{" + main + ", " + c.bad + ", " + other + "}",
              "{\n  " + c.bad + ",\n  " + main + ",\n  " + other + "\n}\n"}) {
            write_file(file(), text);
            std::size_t lines = log.messages().size();
            EXPECT_EQ(states.load("main"), placed(800, 600, 5, 6));
            EXPECT_FALSE(fs::exists(set_aside()));
            std::vector<std::string> written = log.messages();
            ASSERT_EQ(written.size(), lines + 1);
            EXPECT_THAT(written.back(),
                        ::testing::StartsWith("ventana: .window-state.json: se deja fuera una "
                                              "entrada que no se puede leer (" +
                                              c.said + ": "));
            EXPECT_THAT(written.back(), ::testing::EndsWith("); las demás se conservan"));

            // The save writes the good entries back, without the bad one and without a line.
            ASSERT_TRUE(states.save({{"main", placed(640, 480, 1, 2)}}).ok());
            EXPECT_EQ(log.messages().size(), lines + 1);
            EXPECT_EQ(read_file(file()),
                      R"({"main":{"decorations":true,"fullscreen":false,"height":480,)"
                      R"("maximized":false,"width":640,"x":1,"y":2},"other":{"height":200,)"
                      R"("width":300}})"
                      "\n");
        }
    }
}

TEST_F(WindowStateFileTest, TheWindowsOwnBadEntryIsLeftOutAndDefaultsStart) {
    write_file(file(), "{\"main\": {\"width\": 800, \"height\": 600, \"t\": \"\xff\"}, "
                       "\"other\": {\"width\": 300, \"height\": 200}}");
    EXPECT_EQ(states.load("main"), std::nullopt);
    EXPECT_EQ(states.load("other")->width, 300);
    EXPECT_FALSE(fs::exists(set_aside()));
    EXPECT_THAT(log.messages(),
                ElementsAre(::testing::HasSubstr("(«main»: "), ::testing::HasSubstr("(«main»: ")));
}

TEST(ObjectMembers, SplitsAtTheCommasOfTheObjectOnly) {
    using Members = std::vector<std::string_view>;
    EXPECT_EQ(object_members(" {} "), Members{});
    EXPECT_EQ(object_members(R"({"a":1})"), Members{R"("a":1)"});
    EXPECT_EQ(object_members(R"({"a,}":[1,{"b":"],"}], "c" : {"d":[]}})"),
              (Members{R"("a,}":[1,{"b":"],"}])", R"( "c" : {"d":[]})"}));
    EXPECT_EQ(object_members(R"({"a\",":1,"b":2})"), (Members{R"("a\",":1)", R"("b":2)"}));
    for (std::string_view bad : {"", "[]", "\"a\"", "{", R"({"a":1)", R"({"a":"})", R"({"a":[})",
                                 R"({"a":1]})", R"({,"a":1})", R"({"a":1,})", "{} {}"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(object_members(bad), std::nullopt);
    }
}

TEST_F(WindowStateFileTest, NoRegularFileIsReadAndNoneBlocks) {
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(states.load("main"), std::nullopt); // a FIFO with no writer never blocks the read
    EXPECT_TRUE(fs::is_fifo(set_aside()));
    fs::remove(set_aside());

    write_file(dir / "elsewhere.json", R"({"main":{"width":800,"height":600}})");
    fs::create_symlink(dir / "elsewhere.json", file());
    EXPECT_EQ(states.load("main"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(set_aside()));
    EXPECT_THAT(log.messages(), ElementsAre(::testing::HasSubstr("(no es un archivo normal)"),
                                            ::testing::HasSubstr("(es un enlace simbólico)")));
}

TEST_F(WindowStateFileTest, AMissingFileIsNoEntryAndNoLogLine) {
    EXPECT_EQ(states.load("main"), std::nullopt);
    EXPECT_FALSE(fs::exists(set_aside()));
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_F(WindowStateFileTest, AFolderThatIsEmptyOrRelativeKeepsNothing) {
    auto previous = fs::current_path();
    fs::current_path(dir.path());
    for (const char* where : {"", "Library/Application Support/es.tramil.tramil"}) {
        WindowStateFile nowhere{where};
        EXPECT_TRUE(nowhere.save({{"main", placed(1200, 800, 10, 20)}}).ok()) << where;
        EXPECT_EQ(nowhere.load("main"), std::nullopt) << where;
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing was written in the working folder";
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST(WindowStateEntry, TheRulesOfOneEntry) {
    struct Case {
        std::string entry;
        std::optional<WindowState> state;
    };
    WindowState plain;
    plain.width = 800;
    plain.height = 600;
    WindowState flags = plain;
    flags.maximized = true;
    flags.decorated = false;
    flags.fullscreen = true;
    const Case cases[] = {
        {R"({"width":800,"height":600})", plain},
        {R"({"width":800,"height":600,"x":5,"y":-5})", placed(800, 600, 5, -5)},
        {R"({"width":800,"height":600,"x":5})", plain}, // x and y only together
        {R"({"width":800,"height":600,"x":5,"y":"1"})", plain},
        {R"({"width":800,"height":600,"x":5,"y":1e400})", plain},
        {R"({"width":800,"height":600,"x":5,"y":1000001})", plain},
        {R"({"width":800,"height":600,"maximized":true,"decorations":false,"fullscreen":true})",
         flags},
        {R"({"width":800,"height":600,"maximized":1,"decorations":null})", plain},
        {R"({"width":800,"height":600,"other":123456789012345678901234567890,"s":"\ud83d"})",
         plain},
        {R"({"width":1,"width":800,"height":600})", plain}, // the last value counts
        {R"({"width":800.0,"height":600})", std::nullopt},
        {R"({"width":0,"height":600})", std::nullopt},
        {R"({"width":800})", std::nullopt},
        {R"({"width":18446744073709551615,"height":600})", std::nullopt},
        {R"({"width":123456789012345678901234567890,"height":600})", std::nullopt},
        {R"([800,600])", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_state_of(c.entry), c.state) << c.entry;
    }
}

TEST(JsonNestingDepth, CountsBracketsOutsideStrings) {
    EXPECT_EQ(json_nesting_depth("1"), 0u);
    EXPECT_EQ(json_nesting_depth(R"({"a":[1,{"b":[]}]})"), 4u);
    EXPECT_EQ(json_nesting_depth(R"(["[[[\"{{"])"), 1u);
    EXPECT_EQ(json_nesting_depth(std::string(200000, '[') + std::string(200000, ']')), 200000u);
}

} // namespace
} // namespace tramil::desktop
