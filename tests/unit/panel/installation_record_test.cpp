/*
 * Checks how the installation record under a home folder turns into a Note, and how the folder,
 * library and label lookups depend on HOME and on that record. Most of the work is a table run as
 * a parameterized test: each document is written into a fresh home and the resulting fields are
 * compared with the expected values or the defaults. The remaining tests put something other than
 * a plain small record in its place, or change the file between two calls.
 */
#include "base/identity.hpp"
#include "panel/installation_record.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tramil {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Starts with a slash so that it can be appended directly to a home without a trailing one.
const std::string SUPPORT_TAIL = "/Library/Application Support/" + std::string(APPLICATION_ID);

TEST(UserFolders, FollowHomeVerbatim) {
    {
        // The inner block ends this guard before the next one sets HOME, so the two never overlap.
        ScopedEnv unset("HOME", std::nullopt);
        EXPECT_FALSE(user_folders().has_value());
        EXPECT_FALSE(library_root().has_value());
        // The label needs no home folder, so it falls back to its default where the two lookups
        // above give nothing.
        EXPECT_EQ(service_label(), std::string(APPLICATION_ID) + ".ui");
    }
    ScopedEnv home("HOME", "/Users/x");
    auto folders = user_folders();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->home, "/Users/x");
    EXPECT_EQ(folders->support, "/Users/x" + SUPPORT_TAIL);

    // A trailing slash on the home is not doubled. A relative home is accepted as it stands and
    // gives a relative support folder.
    EXPECT_EQ(user_folders_for("/Users/x/").support, "/Users/x" + SUPPORT_TAIL);
    EXPECT_EQ(user_folders_for("relative").support, "relative" + SUPPORT_TAIL);
    // An empty home adds no slash, so the result lacks the first character of SUPPORT_TAIL and is
    // a relative path.
    EXPECT_EQ(user_folders_for("").support, SUPPORT_TAIL.substr(1));
}

TEST(UserFolders, JoinPathAddsOneSlash) {
    EXPECT_EQ(join_path("/a", "b"), "/a/b");
    EXPECT_EQ(join_path("/a/", "b"), "/a/b");
    // With an empty base the result stays relative; adding the slash here would turn it into "/b",
    // at the root of the disk.
    EXPECT_EQ(join_path("", "b"), "b");
    EXPECT_EQ(join_path("/", "b/c"), "/b/c");
}

// Expected fields; for service, library and sessions nothing means "the default".
struct RecordCase {
    const char* label;
    // An empty string differs from nothing: the test then does write the file, with no content.
    std::optional<std::string> document; // nothing: no file at all
    std::optional<std::string> service;
    std::optional<std::string> library;
    // Project and workdir have no default, so an unusable value leaves them without one.
    std::optional<std::string> project;
    std::optional<std::string> workdir;
    std::optional<std::string> sessions;
};

// Must be defined before RECORD_CASES, which copies it while being initialized. Some cases append
// text to it, and the truncated one cuts off its closing brace.
const std::string FULL = R"({"service":"es.panel.agent","library":"/L","project":"/P",)"
                         R"("workdir":"/W","sessions":"/S"})";

// Faults have two levels. A string that breaks the rules of its field, such as a label with a
// space or a relative path, loses only that field: {"service":"a b","library":"/L"} still gives
// "/L". A recognized member of the wrong type or named twice, or text that is not one complete
// JSON value, loses the whole record, so a good "service":"ok" beside a numeric library is dropped
// too. The array form needs exactly five entries, strings or nulls, in the order service, library,
// project, workdir, sessions.
const RecordCase RECORD_CASES[] = {
    {"no file", std::nullopt, {}, {}, {}, {}, {}},
    {"full object", FULL, "es.panel.agent", "/L", "/P", "/W", "/S"},
    {"full object, trailing white space", FULL + " \n\t\r\n", "es.panel.agent", "/L", "/P", "/W",
     "/S"},
    {"array form", R"(["es.panel.agent","/L","/P","/W","/S"])", "es.panel.agent", "/L", "/P", "/W",
     "/S"},
    {"array form with nulls", R"([null,"/L",null,null,"/S"])", {}, "/L", {}, {}, "/S"},
    {"array of four", R"(["a","/L","/P","/W"])", {}, {}, {}, {}, {}},
    {"array of six", R"(["a","/L","/P","/W","/S",null])", {}, {}, {}, {}, {}},
    {"array holding a number", R"(["a","/L","/P","/W",1])", {}, {}, {}, {}, {}},
    {"empty object", "{}", {}, {}, {}, {}, {}},
    {"label of every allowed character", R"({"service":"a.b-c_D9"})", "a.b-c_D9", {}, {}, {}, {}},
    {"label of 120 characters",
     R"({"service":")" + std::string(120, 'x') + R"("})",
     std::string(120, 'x'),
     {},
     {},
     {},
     {}},
    {"label of 121 characters",
     R"({"service":")" + std::string(121, 'x') + R"("})",
     {},
     {},
     {},
     {},
     {}},
    {"empty label", R"({"service":"","library":"/L"})", {}, "/L", {}, {}, {}},
    {"label with a space", R"({"service":"a b","library":"/L"})", {}, "/L", {}, {}, {}},
    {"label with an accented letter", R"({"service":"añ","library":"/L"})", {}, "/L", {}, {}, {}},
    {"label with a slash", R"({"service":"a/b"})", {}, {}, {}, {}, {}},
    {"relative library", R"({"library":"Documents/x","sessions":"/S"})", {}, {}, {}, {}, "/S"},
    {"library of just a slash", R"({"library":"/"})", {}, "/", {}, {}, {}},
    {"empty project", R"({"project":"","workdir":"/W"})", {}, {}, {}, "/W", {}},
    {"relative project", R"({"project":"p","workdir":"/W"})", {}, {}, {}, "/W", {}},
    {"null project", R"({"project":null,"workdir":"/W"})", {}, {}, {}, "/W", {}},
    {"relative sessions and workdir", R"({"sessions":"s","workdir":"w"})", {}, {}, {}, {}, {}},
    {"paths kept byte for byte", R"({"library":"/a b/ñ/../x/"})", {}, "/a b/ñ/../x/", {}, {}, {}},
    {"escaped member name", R"({"libr\u0061ry":"/L"})", {}, "/L", {}, {}, {}},
    {"library named twice",
     R"({"service":"ok","library":"/A","library":"/B","project":"/P"})",
     {},
     {},
     {},
     {},
     {}},
    {"null and a value for the same member",
     R"({"library":null,"library":"/B"})",
     {},
     {},
     {},
     {},
     {}},
    {"library as a number", R"({"service":"ok","library":3,"project":"/P"})", {}, {}, {}, {}, {}},
    {"project as a boolean", R"({"service":"ok","project":true})", {}, {}, {}, {}, {}},
    {"workdir as an object", R"({"service":"ok","workdir":{}})", {}, {}, {}, {}, {}},
    {"sessions as an array", R"({"service":"ok","sessions":["/S"]})", {}, {}, {}, {}, {}},
    {"other members ignored",
     R"({"version":3,"extra":{"x":[1,{}]},"library":"/L","other":null})",
     {},
     "/L",
     {},
     {},
     {}},
    {"other member repeated",
     R"({"version":1,"version":"2","library":"/L"})",
     {},
     "/L",
     {},
     {},
     {}},
    {"second JSON value after the object", FULL + " {}", {}, {}, {}, {}, {}},
    {"text after the object", FULL + " x", {}, {}, {}, {}, {}},
    {"not UTF-8", "{\"library\":\"/L\xff\"}", {}, {}, {}, {}, {}},
    {"byte order mark", "\xEF\xBB\xBF" + FULL, {}, {}, {}, {}, {}},
    {"unpaired surrogate read as U+FFFD",
     R"({"library":"/\ud800"})",
     {},
     "/\xEF\xBF\xBD",
     {},
     {},
     {}},
    {"other members of any value ignored",
     R"({"n":123456789012345678901234567890,"m":18446744073709551616,"f":1e400,"s":"\ud83d",)"
     R"("library":"/L"})",
     {},
     "/L",
     {},
     {},
     {}},
    {"truncated", FULL.substr(0, FULL.size() - 1), {}, {}, {}, {}, {}},
    {"a string document", R"("/L")", {}, {}, {}, {}, {}},
    {"empty file", "", {}, {}, {}, {}, {}},
};

// GoogleTest builds a new fixture for each case, so each gets its own home and no record is left
// over from the case before. The labels tested allow 1 to 120 ASCII letters, digits, dots, dashes
// and underscores.
class InstallationRecord : public ::testing::TestWithParam<RecordCase> {
  protected:
    TempDir home_;
    std::filesystem::path record_path() const {
        // Joined as strings because SUPPORT_TAIL begins with a slash: the path operator / would
        // treat it as absolute and discard the home.
        return home_.path().string() + SUPPORT_TAIL + "/instalacion.json";
    }
};

TEST_P(InstallationRecord, ResolvesFromTheFile) {
    const RecordCase& c = GetParam();
    if (c.document) {
        // The support folder does not exist yet in the new home, so this relies on write_file to
        // create the parent folders.
        write_file(record_path(), *c.document);
    }
    const std::string home = home_.path().string();
    Note note = read_installation_record(home);
    // The label is compared with its default spelled out, not with default_service_label(), so a
    // change in that default shows up here.
    EXPECT_EQ(note.service, c.service.value_or(std::string(APPLICATION_ID) + ".ui"));
    EXPECT_EQ(note.library, c.library.value_or(home + "/Documents/Tramil"));
    EXPECT_EQ(note.project, c.project);
    EXPECT_EQ(note.workdir, c.workdir);
    EXPECT_EQ(note.sessions, c.sessions.value_or(home + SUPPORT_TAIL + "/sesiones"));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallationRecord, ::testing::ValuesIn(RECORD_CASES),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.label)) {
                                 // Test names may hold only ASCII letters, digits and underscores
                                 // and must be unique, so "not UTF-8" becomes "not_UTF_8". Two
                                 // labels that differ only in punctuation would collide. The cast
                                 // is needed because std::isalnum is undefined for negative char
                                 // values.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(InstallationRecordFile, UnreadableRecordGivesDefaults) {
    TempDir home;
    // A directory at the record's path exists but cannot be read as a file, whatever the user's
    // permissions; a mode without read access would not stop root.
    std::filesystem::create_directories(home.path().string() + SUPPORT_TAIL + "/instalacion.json");
    Note note = read_installation_record(home.path().string());
    EXPECT_EQ(note.library, home.path().string() + "/Documents/Tramil");
    EXPECT_EQ(note.service, default_service_label());
}

// Reads the record on another thread and fails instead of hanging when the read blocks: after
// the limit the FIFO gets a writer, which lets the blocked reader go.
std::optional<Note> read_record_without_hanging(const std::string& home, const std::string& fifo) {
    // The async policy forces a real thread; a deferred task would never become ready in wait_for.
    // The lambda borrows home, which is sound because both ways out of the function wait for the
    // read to end.
    auto reading = std::async(std::launch::async, [&] { return read_installation_record(home); });
    if (reading.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
        return reading.get();
    }
    // With O_NONBLOCK, opening a FIFO for writing fails at once with ENXIO when nobody has it open
    // for reading, so this call cannot hang. The descriptor is then -1 and there is nothing to
    // close.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    reading.wait();
    if (fd >= 0) {
        ::close(fd);
    }
    return std::nullopt;
}

TEST(InstallationRecordFile, HostileFilesInItsPlaceGiveDefaultsWithoutBlocking) {
    TempDir home;
    const std::string support = home.path().string() + SUPPORT_TAIL;
    const std::string path = support + "/instalacion.json";
    const std::string fifo = home.path().string() + "/fifo";
    std::filesystem::create_directories(support);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A valid record outside the support folder. If the link to it were followed, the library
    // would be "/elsewhere" and not the default.
    write_file(home.path() / "record.json", R"({"library":"/elsewhere"})");
    // The filler is 2 << 20 = 2,097,152 bytes inside well-formed JSON with a usable library, so
    // only the size can explain getting the default.
    const std::string big = R"({"library":"/big","x":")" + std::string(2 << 20, 'x') + "\"}";
    struct Case {
        const char* label;
        // Returns void because ASSERT_EQ needs a void function. A failed assertion inside it
        // leaves only the lambda, and the loop below goes on.
        std::function<void()> put;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a FIFO", [&] { std::filesystem::create_symlink(fifo, path); }},
        {"a link to a record",
         [&] { std::filesystem::create_symlink(home.path() / "record.json", path); }},
        {"a device", [&] { std::filesystem::create_symlink("/dev/zero", path); }},
        {"a record of several megabytes", [&] { write_file(path, big); }},
    };
    for (const auto& c : cases) {
        // Removes a link and not its target, so the FIFO and the outside record stay in place for
        // later cases. On the first round there is nothing to remove, which is not an error.
        std::filesystem::remove(path);
        c.put();
        std::optional<Note> note = read_record_without_hanging(home.path().string(), fifo);
        ASSERT_TRUE(note) << c.label << ": the read blocked";
        EXPECT_EQ(note->library, home.path().string() + "/Documents/Tramil") << c.label;
    }
}

TEST(InstallationRecordFile, IsReadAgainAtEveryUse) {
    TempDir home;
    ScopedEnv env("HOME", home.path().string());
    const auto path = home.path().string() + SUPPORT_TAIL + "/instalacion.json";
    // Comparing an optional with a string is false when the optional is empty, so this also checks
    // that a library was found.
    EXPECT_EQ(library_root(), home.path().string() + "/Documents/Tramil");
    EXPECT_EQ(service_label(), default_service_label());

    // HOME stays the same from here on, so only a fresh read of the file can change the answers; a
    // cached record would keep the defaults.
    write_file(path, R"({"service":"first.label","library":"/first"})");
    EXPECT_EQ(library_root(), "/first");
    EXPECT_EQ(service_label(), "first.label");

    write_file(path, R"(["second.label","/second",null,null,null])");
    EXPECT_EQ(library_root(), "/second");
    EXPECT_EQ(service_label(), "second.label");

    // Once the file is gone the default comes back, not the last value read.
    std::filesystem::remove(path);
    EXPECT_EQ(library_root(), home.path().string() + "/Documents/Tramil");
}

} // namespace
} // namespace tramil
