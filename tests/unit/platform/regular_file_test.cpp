/*
 * Checks that read_regular_file gives the content of ordinary files up to a byte limit and a
 * FileProblem for other things, without waiting on a FIFO. The fixture fills a temporary folder
 * with a file, a FIFO, links to both, a dangling link and a folder, and outcome turns each result
 * into a string that the tables can compare. Reads that could hang go through
 * read_without_hanging. One test opens a RegularFile itself, to show that size and content belong
 * to the opened file and not to its name.
 */
#include "platform/files/regular_file.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tramil::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::write_file;

std::string outcome(const std::variant<std::string, FileProblem>& read) {
    if (const auto* content = std::get_if<std::string>(&read)) {
        // The prefix keeps a file that contains the word "Missing" apart from the problem of that
        // name.
        return "content:" + *content;
    }
    // Without a default, the compiler can warn when a new FileProblem has no case here.
    switch (std::get<FileProblem>(read)) {
    case FileProblem::Missing:
        return "Missing";
    case FileProblem::NotRegular:
        return "NotRegular";
    case FileProblem::Link:
        return "Link";
    case FileProblem::Unreadable:
        return "Unreadable";
    case FileProblem::TooLarge:
        return "TooLarge";
    }
    return "?";
}

// Reads on another thread, so that a reader that blocks fails the test instead of hanging it:
// after the limit the FIFO gets a writer, which lets the blocked reader go.
std::string read_without_hanging(const fs::path& path, Links links, const fs::path& fifo) {
    // The lambda holds references to the arguments, so this function must not return before the
    // read has ended; both ways out wait for it.
    auto reading = std::async(
        std::launch::async, [&] { return outcome(read_regular_file(path.string(), 1024, links)); });
    if (reading.wait_for(2s) != std::future_status::ready) {
        // O_NONBLOCK keeps this open from blocking in its turn: with no reader waiting it fails at
        // once. The FIFO is passed apart from path because path may be a link to it.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
        reading.wait();
        return "blocked";
    }
    return reading.get();
}

class RegularFileRead : public ::testing::Test {
  protected:
    void SetUp() override {
        // Seven bytes, a size that TheOpenedFileIsTheOneRead relies on.
        write_file(dir_ / "record.json", "{\"a\":1}");
        ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_symlink(dir_ / "record.json", dir_ / "link-to-file");
        fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
        fs::create_symlink(dir_ / "nothing", dir_ / "dangling");
        fs::create_directory(dir_ / "folder");
    }
    testing::TempDir dir_;
};

TEST_F(RegularFileRead, OnlyRegularFilesAreReadAndNothingBlocks) {
    struct Case {
        const char* name;
        Links links;
        std::string expected;
    };
    // With Refused, a link is reported as a link whatever it points to. With Followed, the target
    // decides: the FIFO gives NotRegular and the dangling link Missing. A path that goes on below
    // a plain file counts as Missing, like one below an absent folder.
    const Case cases[] = {
        {"record.json", Links::Refused, "content:{\"a\":1}"},
        {"record.json", Links::Followed, "content:{\"a\":1}"},
        {"fifo", Links::Refused, "NotRegular"},
        {"fifo", Links::Followed, "NotRegular"},
        {"link-to-file", Links::Refused, "Link"},
        {"link-to-file", Links::Followed, "content:{\"a\":1}"},
        {"link-to-fifo", Links::Refused, "Link"},
        {"link-to-fifo", Links::Followed, "NotRegular"},
        {"dangling", Links::Refused, "Link"},
        {"dangling", Links::Followed, "Missing"},
        {"folder", Links::Refused, "NotRegular"},
        {"absent", Links::Refused, "Missing"},
        {"absent/below", Links::Refused, "Missing"},
        {"record.json/below", Links::Refused, "Missing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_without_hanging(dir_ / c.name, c.links, dir_ / "fifo"), c.expected)
            << c.name << (c.links == Links::Followed ? " (links followed)" : "");
    }
}

TEST_F(RegularFileRead, DevicesSocketsAndNulsAreRefused) {
    EXPECT_EQ(outcome(read_regular_file("/dev/null", 10)), "NotRegular");
    // This device never ends, so it has to be refused by its kind and not by reaching the limit.
    EXPECT_EQ(outcome(read_regular_file("/dev/zero", 10, Links::Followed)), "NotRegular");
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket_path = (dir_ / "socket").string();
    // copy adds no terminator; the address was zeroed and one byte is kept back, so the name still
    // ends in a NUL.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(outcome(read_regular_file(socket_path, 10)), "NotRegular");
    ::close(listener);
    // A NUL would cut the name to an existing file's.
    std::string cut = (dir_ / "record.json").string() + std::string("\0.bak", 5);
    // Passed on as a C string, the name would end at record.json and give that file's content. The
    // length 5 above counts the NUL and ".bak".
    EXPECT_EQ(outcome(read_regular_file(cut, 100)), "Missing");
    EXPECT_EQ(outcome(read_regular_file("", 100)), "Missing");
}

TEST_F(RegularFileRead, TheLimitHoldsAndProcFilesReadWhole) {
    write_file(dir_ / "ten", "0123456789");
    // The limit is inclusive: ten bytes pass with 10 and are too many for 9.
    EXPECT_EQ(outcome(read_regular_file((dir_ / "ten").string(), 10)), "content:0123456789");
    EXPECT_EQ(outcome(read_regular_file((dir_ / "ten").string(), 9)), "TooLarge");
    write_file(dir_ / "empty", "");
    // An empty file is content, not a problem, even with a limit of 0.
    EXPECT_EQ(outcome(read_regular_file((dir_ / "empty").string(), 0)), "content:");
    // Files of /proc say they are empty and are not: they are read to their end.
    auto status = read_regular_file("/proc/self/status", 1 << 20);
    ASSERT_TRUE(std::holds_alternative<std::string>(status));
    EXPECT_NE(std::get<std::string>(status).find("Pid:"), std::string::npos);
    // The reported size is 0, below the limit, so the limit has to be applied to the bytes
    // actually read.
    EXPECT_EQ(outcome(read_regular_file("/proc/self/status", 8)), "TooLarge");
}

TEST_F(RegularFileRead, TheOpenedFileIsTheOneRead) {
    auto opened = RegularFile::open((dir_ / "record.json").string());
    ASSERT_TRUE(std::holds_alternative<RegularFile>(opened));
    // A FIFO put in its place after the open changes nothing for this reader.
    fs::rename(dir_ / "record.json", dir_ / "moved.json");
    ASSERT_EQ(::mkfifo((dir_ / "record.json").c_str(), 0600), 0);
    // A reference into the variant, which goes on owning the open file.
    RegularFile& file = std::get<RegularFile>(opened);
    // Going back to the path would now find the FIFO, with neither this size nor this content.
    EXPECT_EQ(file.size(), 7u);
    EXPECT_EQ(outcome(file.read_up_to(100)), "content:{\"a\":1}");
}

TEST_F(RegularFileRead, UnreadableWhenPermissionsForbid) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    write_file(dir_ / "secret", "x");
    // The file can still be deleted afterwards, since that depends on the folder's permissions.
    fs::permissions(dir_ / "secret", fs::perms::none);
    int error = 0;
    EXPECT_EQ(outcome(read_regular_file((dir_ / "secret").string(), 10, Links::Refused, &error)),
              "Unreadable");
    // Unreadable does not say why; the system's errno comes out through the last argument.
    EXPECT_EQ(error, EACCES);
}

} // namespace
} // namespace tramil::files
