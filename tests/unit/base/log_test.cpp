/*
 * Exercises the log file through real files in a temporary home, while standard error is captured
 * or sent to /dev/null. A message goes to standard error as it is, and to the file with a time
 * stamp, on one line and with repeats folded into a count. The tests cover where the file lives,
 * when it is rotated, what happens when it cannot be opened or written, and how threads share it.
 * The open log and the fold window belong to the whole process, so tests close the one and put
 * back the other.
 */
#include "base/log.hpp"
#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tramil::log {
namespace {

using tramil::testing::read_file;
using tramil::testing::ScopedEnv;
using tramil::testing::TempDir;
using tramil::testing::write_file;

const std::regex STAMP_PREFIX(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");

// Every test leaves the process without a log file.
class LogTest : public ::testing::Test {
  protected:
    // Runs also when an ASSERT leaves the test early, so the next test does not start with a log
    // open in this one's folder.
    void TearDown() override { close(); }
    TempDir home;
    // The same folder that open() derives when HOME is set to this home, so a test may open the
    // log either way and look here for the file.
    std::filesystem::path folder() const { return log_folder(home.path().string()); }
    std::filesystem::path file() const { return folder() / "tramil.log"; }
};

TEST_F(LogTest, FolderFollowsHomeAndTheApplicationId) {
    EXPECT_EQ(log_folder("/Users/ana"), "/Users/ana/Library/Logs/es.tramil.tramil");
    EXPECT_EQ(log_folder(""), "Library/Logs/es.tramil.tramil");
}

// The carriage return and the newline each become one space in the file, so "a\r\nb" is stored as
// "a  b" with two spaces and still fills a single line.
TEST_F(LogTest, FileLineIsStampedAndCleanedWhileStandardErrorKeepsTheMessage) {
    ScopedEnv env("HOME", home.path().string());
    open();
    ::testing::internal::CaptureStderr();
    log_line(std::string("a\r\nb"));
    log_line(std::string_view("segunda"));
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "[tramil] a\r\nb\n[tramil] segunda\n");
    std::string content = read_file(file());
    std::regex line(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} a  b\n\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} segunda\n$)");
    EXPECT_TRUE(std::regex_match(content, line)) << content;
}

// The size is compared with a strict "greater than": a file of exactly LOG_ROTATE_BYTES stays and
// grows, and one byte more moves it to tramil.log.1. Only one older generation is kept, so a
// rotation replaces what was there.
TEST_F(LogTest, RotatesOnlyAFileStrictlyLargerThanTheLimit) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    } cases[] = {
        {600000, true}, {LOG_ROTATE_BYTES + 1, true}, {LOG_ROTATE_BYTES, false}, {10, false}};
    for (const auto& c : cases) {
        // Clears what the previous case left, so that both generations start with known contents.
        std::filesystem::remove_all(folder());
        write_file(file(), std::string(c.size, 'x'));
        write_file(folder() / "tramil.log.1", "older generation");
        ASSERT_TRUE(open_in(folder()).ok());
        ::testing::internal::CaptureStderr();
        log_line("arranca");
        ::testing::internal::GetCapturedStderr();
        close();

        std::string current = read_file(file());
        std::string previous = read_file(folder() / "tramil.log.1");
        // A rotated file starts empty, so its first bytes are a stamp and no "x" is left in it.
        // Otherwise the new line follows the old bytes. "arranca\n" is the 8 bytes compared at the
        // end.
        if (c.rotated) {
            EXPECT_EQ(previous, std::string(c.size, 'x')) << c.size;
            EXPECT_TRUE(std::regex_search(current, STAMP_PREFIX)) << c.size;
            EXPECT_EQ(current.substr(current.size() - 8), "arranca\n");
            EXPECT_EQ(current.find('x'), std::string::npos) << c.size;
        } else {
            EXPECT_EQ(previous, "older generation") << c.size;
            EXPECT_EQ(current.substr(0, c.size), std::string(c.size, 'x')) << c.size;
            EXPECT_EQ(current.substr(current.size() - 8), "arranca\n") << c.size;
        }
    }
}

// The failure to open is told once on standard error, and messages go on reaching it. The plain
// file in the way is left as it was.
TEST_F(LogTest, LogFolderThatIsAPlainFileLeavesStandardErrorOnly) {
    ScopedEnv env("HOME", home.path().string());
    write_file(folder(), "not a folder");
    ::testing::internal::CaptureStderr();
    open();
    log_line("sigue");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("[tramil] sin log en fichero: ")) << err;
    EXPECT_NE(err.find("\n[tramil] sigue\n"), std::string::npos) << err;
    EXPECT_EQ(read_file(folder()), "not a folder");
}

TEST_F(LogTest, AFifoInPlaceOfTheFileNeverHoldsUpTheStart) {
    std::filesystem::create_directories(folder());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // Opening a FIFO for writing normally blocks until someone reads from it, so the call runs on
    // another thread and is given two seconds.
    auto opening = std::async(std::launch::async, [this] { return open_in(folder()); });
    bool returned = opening.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // The future of std::async waits for its task when destroyed, so a failing ASSERT below would
    // hang here unless the open were let go first.
    if (!returned) {
        // A reader lets the blocked open go, so that the test ends.
        int fd = ::open(file().c_str(), O_RDONLY | O_NONBLOCK);
        opening.wait();
        ::close(fd);
    }
    ASSERT_TRUE(returned) << "opening the log blocked on the FIFO";
    EXPECT_FALSE(opening.get().ok());
    // With a reader on the FIFO it is still not a log file.
    int reader = ::open(file().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A reader is now present, so opening for writing could succeed. The refusal has to come from
    // looking at what kind of file it is.
    Result<void> refused = open_in(folder());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "no es un fichero");
    ::close(reader);
}

// The limit counts the bytes of the value before the ellipsis, which comes on top. With max - 1
// letters and "é" the value is max + 1 bytes long and a cut at max would split the "é", so the
// whole character goes and max - 1 letters remain. With max - 2 letters the "é" ends exactly at
// max and nothing is cut.
TEST(LogValue, LongValuesAreCutAtACharacterWithAnEllipsis) {
    const std::size_t max = LOG_VALUE_MAX_BYTES;
    struct Case {
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"corto", "corto"},
        {std::string(max, 'x'), std::string(max, 'x')},
        {std::string(max + 1, 'x'), std::string(max, 'x') + "…"},
        // "é" is two bytes, "€" three: the cut never falls inside one.
        {std::string(max - 2, 'x') + "é", std::string(max - 2, 'x') + "é"},
        {std::string(max - 1, 'x') + "é", std::string(max - 1, 'x') + "…"},
        {std::string(max - 2, 'x') + "€", std::string(max - 2, 'x') + "…"},
        {std::string(max - 1, 'x') + "€", std::string(max - 1, 'x') + "…"},
        {std::string(50 << 20, 'x'), std::string(max, 'x') + "…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bounded_value(c.value), c.expected) << c.value.size();
    }
}

// An unset HOME is not reported, unlike a folder that cannot be used: the captured text must be
// the message and nothing else.
TEST_F(LogTest, WithoutHomeThereIsNoFileAndNothingIsSaid) {
    ScopedEnv env("HOME", std::nullopt);
    ::testing::internal::CaptureStderr();
    open();
    log_line("solo en stderr");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[tramil] solo en stderr\n");
}

TEST_F(LogTest, AnEmptyOrRelativeHomeKeepsNoLogAnywhere) {
    for (const char* raw : {"", "casa"}) {
        ScopedEnv env("HOME", std::string(raw));
        auto previous = std::filesystem::current_path();
        // A relative log folder would be created under the current directory. Moving into the
        // empty temporary home makes such a folder show up in the check below.
        std::filesystem::current_path(home.path());
        ::testing::internal::CaptureStderr();
        open();
        log_line("relativo");
        std::string said = ::testing::internal::GetCapturedStderr();
        close();
        // Goes back before the next round, and before the temporary home is removed with the
        // fixture.
        std::filesystem::current_path(previous);
        EXPECT_NE(said.find("[tramil] relativo\n"), std::string::npos) << raw;
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << raw << ": nothing is written";
    }
}

TEST_F(LogTest, WriteErrorsAreIgnored) {
    std::filesystem::create_directories(folder());
    // Writes to /dev/full fail with "no space left", while opening it works. The log therefore
    // opens normally and the error comes only with the line.
    std::filesystem::create_symlink("/dev/full", file());
    ASSERT_TRUE(open_in(folder()).ok());
    ::testing::internal::CaptureStderr();
    log_line("disco lleno");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[tramil] disco lleno\n");
}

// Each message has its own thread and number, so no two are equal and none is folded into a count.
TEST_F(LogTest, LinesFromManyThreadsAreNeverTorn) {
    ASSERT_TRUE(open_in(folder()).ok());
    constexpr int THREADS = 8;
    // The 3200 lines of about 230 bytes come to some 740 kB. Many more lines would rotate the file
    // a second time, drop the oldest ones and spoil the counts below.
    constexpr int LINES = 400;
    // Redirect standard error to /dev/null meanwhile: the copies there are not under test.
    int saved = ::dup(STDERR_FILENO);
    FILE* null = std::fopen("/dev/null", "w");
    ::dup2(::fileno(null), STDERR_FILENO);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            // Each thread fills its body with one letter of its own, so a piece of another
            // thread's line inside it would be visible.
            std::string body(200, static_cast<char>('a' + t));
            for (int i = 0; i < LINES; ++i) {
                log_line("hilo " + std::to_string(t) + " " + std::to_string(i) + " " + body);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(null);
    close();

    // More than the limit was written, so the file was rotated once on the way.
    std::string content = read_file(folder() / "tramil.log.1") + read_file(file());
    // The back reference asks for the same letter 199 times more after the first, so a body mixed
    // from two threads does not match.
    std::regex whole(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} hilo (\d) \d+ ([a-h])\2{199}$)");
    std::vector<int> counts(THREADS, 0);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = content.substr(start, end - start);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        int t = std::stoi(m[1]);
        // Ties the letter to the thread number: thread 2 must have written "c". A line with the
        // head of one thread and the body of another would fail here.
        EXPECT_EQ(m[2].str()[0], 'a' + t);
        ++counts[t];
        start = end + 1;
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(counts[t], LINES);
    }
}

// The lines of a log file without their time stamps.
std::vector<std::string> messages_of(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::regex_replace(line, STAMP_PREFIX, ""));
    }
    return lines;
}

// Runs `body` with standard error sent to /dev/null: the copies there are not under test.
template <typename Body> void without_stderr(Body body) {
    // Swaps the descriptor itself, so writes from other threads are silenced too until the saved
    // copy is put back.
    int saved = ::dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    body();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(null);
}

TEST_F(LogTest, RotatesWhileRunningByTheSameRule) {
    ASSERT_TRUE(open_in(folder()).ok());
    const std::string padding(100, '.');
    constexpr int LINES = 12000; // about 1.4 MiB
    without_stderr([&] {
        for (int i = 0; i < LINES; ++i) {
            log_line("línea " + std::to_string(i) + " " + padding);
        }
    });
    close();
    const std::uintmax_t longest_line = 20 + 12 + padding.size() + 1;
    EXPECT_LE(std::filesystem::file_size(file()), LOG_ROTATE_BYTES + longest_line);
    // Only a file already past the limit is rotated, so the older generation must be larger than
    // it. The upper bounds leave room for the line that took a file over.
    EXPECT_GT(std::filesystem::file_size(folder() / "tramil.log.1"), LOG_ROTATE_BYTES);
    EXPECT_LE(std::filesystem::file_size(folder() / "tramil.log.1"),
              LOG_ROTATE_BYTES + longest_line);
    // The two generations hold the newest lines, in order and without a gap.
    std::vector<std::string> lines = messages_of(folder() / "tramil.log.1");
    std::vector<std::string> current = messages_of(file());
    lines.insert(lines.end(), current.begin(), current.end());
    ASSERT_GT(lines.size(), 2u);
    // Earlier rotations have thrown away the oldest lines, so the numbering starts wherever the
    // older generation does. From there each line must be one higher than the last.
    int first = std::stoi(lines.front().substr(std::string("línea ").size()));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        ASSERT_EQ(lines[k], "línea " + std::to_string(first + static_cast<int>(k)) + " " + padding);
    }
    // The last line has to be the last one logged: if the first number kept is 3000, there must be
    // 9000 lines, up to 11999.
    EXPECT_EQ(first + static_cast<int>(lines.size()), LINES);
}

// The first of the 30000 equal messages is written in full and the other 29999 are only counted.
// Standard error does not fold, so it gets 1 + 30000 lines.
TEST_F(LogTest, ABurstOfOneMessageIsWrittenOnceAndThenItsCount) {
    ASSERT_TRUE(open_in(folder()).ok());
    ::testing::internal::CaptureStderr();
    log_line("antes");
    for (int i = 0; i < 30000; ++i) {
        log_line("órdenes del panel: no se atiende show_in_finder: hay demasiadas en espera");
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    // Standard error keeps every message.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 30001);
    // The count comes by itself once the burst is over, as the last line.
    auto lines = [this] { return messages_of(file()); };
    // The log stays open here on purpose of the check: closing it would write the pending count
    // and hide whether it comes by itself.
    EXPECT_TRUE(tramil::testing::eventually([&] { return lines().size() >= 3; }));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "antes",
                           "órdenes del panel: no se atiende show_in_finder: hay demasiadas en "
                           "espera",
                           "se repitió 29999 veces más: órdenes del panel: no se atiende "
                           "show_in_finder: hay demasiadas en espera",
                       }));
}

// Of the three first "a" one is written and two are counted, and the count goes out before "b" to
// keep the order. The "a" after "b" starts a new run and is written in full. The second "c" is
// still pending at the close, which writes it in the singular, "1 vez".
TEST_F(LogTest, TheCountComesBeforeTheNextOtherMessageAndAtTheClose) {
    ASSERT_TRUE(open_in(folder()).ok());
    without_stderr([] {
        for (const char* message : {"a", "a", "a", "b", "a", "c", "c"}) {
            log_line(message);
        }
    });
    close();
    EXPECT_EQ(messages_of(file()), (std::vector<std::string>{"a", "se repitió 2 veces más: a", "b",
                                                             "a", "c", "se repitió 1 vez más: c"}));
}

TEST_F(LogTest, ABurstThatGoesOnIsCountedNowAndThen) {
    // A window far longer than the test, and a count due soon after the first repeat.
    set_fold_window(std::chrono::hours(1), std::chrono::milliseconds(50));
    ASSERT_TRUE(open_in(folder()).ok());
    // The first "a" is written and the other two wait as repeats until the 50 ms count is due,
    // which makes two lines in the file.
    without_stderr([] {
        for (int i = 0; i < 3; ++i) {
            log_line("a");
        }
    });
    EXPECT_TRUE(tramil::testing::eventually([&] { return messages_of(file()).size() == 2; }));
    // The burst goes on: the next repeats are counted afresh.
    without_stderr([] {
        // Still the same burst, so the text is not written again. The next count says 2, not 4,
        // because the earlier one has already been reported.
        log_line("a");
        log_line("a");
    });
    EXPECT_TRUE(tramil::testing::eventually([&] { return messages_of(file()).size() == 3; }));
    close();
    // The fold window outlives the closing of the log, so it is put back for the tests that
    // follow.
    set_fold_window(FOLD_WINDOW);
    EXPECT_EQ(messages_of(file()), (std::vector<std::string>{"a", "se repitió 2 veces más: a",
                                                             "se repitió 2 veces más: a"}));
}

// A window of zero turns folding off, so equal messages in a row are each written and no count
// appears.
TEST_F(LogTest, WithoutAFoldWindowEveryMessageIsWritten) {
    set_fold_window(std::chrono::milliseconds(0));
    ASSERT_TRUE(open_in(folder()).ok());
    without_stderr([] {
        for (int i = 0; i < 3; ++i) {
            log_line("a");
        }
    });
    close();
    set_fold_window(FOLD_WINDOW);
    EXPECT_EQ(messages_of(file()), (std::vector<std::string>{"a", "a", "a"}));
}

} // namespace
} // namespace tramil::log
