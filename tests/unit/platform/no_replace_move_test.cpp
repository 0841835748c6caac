/*
 * Runs the same tests on two ways of giving a finished file a name in the user's folder without
 * replacing what is there, move_without_replacing and link_without_replacing, chosen by the test
 * parameter. The fixture opens the source and target folders and passes their descriptors with
 * plain names; the tests then look at the outcome by path. A taken name leads to the next free
 * numbered one, and when the numbers run out, the move fails and the source stays where it was.
 */
#include "platform/files/no_replace_move.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tramil::files {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Uses lstat, so a link gives its own number and not its target's. A failure gives 0.
ino_t inode(const fs::path& path) {
    struct stat seen {};
    return ::lstat(path.c_str(), &seen) == 0 ? seen.st_ino : 0;
}

using Move = std::function<Result<std::string>(int, const std::string&, int, const std::string&)>;

// A private folder with the finished file ("parcial") and the user's folder beside it, both open
// as a download's are.
class NoReplaceMove : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        fs::create_directory(dir_ / "privada");
        fs::create_directory(dir_ / "descargas");
        write_file(dir_ / "privada" / "parcial", "lo descargado");
        from_ = ::open((dir_ / "privada").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        to_ = ::open((dir_ / "descargas").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // When an assertion fails here, gtest skips the test body but still calls TearDown.
        ASSERT_GE(from_, 0);
        ASSERT_GE(to_, 0);
    }
    void TearDown() override {
        ::close(from_);
        ::close(to_);
    }

    Move move() const {
        // The parameter is a const char*, so it is made a string to compare its text and not its
        // address. Any value other than "rename" selects the link way.
        return std::string(GetParam()) == "rename" ? Move(move_without_replacing)
                                                   : Move(link_without_replacing);
    }
    // Reads to_ at the time of the call, so a test may reopen the user's folder between moves.
    Result<std::string> place(const std::string& name) const {
        return move()(from_, "parcial", to_, name);
    }
    fs::path user(const std::string& name) const { return dir_ / "descargas" / name; }
    std::set<std::string> user_names() const {
        std::set<std::string> names;
        // Lists the entries themselves, dangling links included, so a leftover temporary name
        // would show up too.
        for (const auto& entry : fs::directory_iterator(dir_ / "descargas")) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    bool moved_away() const {
        // symlink_status looks at the name itself, without following it. A mover that only added a
        // second name to the file, as a hard link does, would fail this check.
        return !fs::exists(fs::symlink_status(dir_ / "privada" / "parcial"));
    }

    testing::TempDir dir_;
    // Stay at -1 if SetUp stops early; close(-1) in TearDown then just fails with EBADF.
    int from_ = -1;
    int to_ = -1;
};

TEST_P(NoReplaceMove, AFreeNameIsTaken) {
    Result<std::string> placed = place("informe.pdf");
    ASSERT_TRUE(placed) << placed.error().message;
    EXPECT_EQ(*placed, "informe.pdf");
    EXPECT_EQ(read_file(user("informe.pdf")), "lo descargado");
    EXPECT_TRUE(moved_away());
}

TEST_P(NoReplaceMove, WhatHasTheNameIsLeftAsItWasAndTheFileGetsTheNextNumber) {
    struct Case {
        const char* what;
        // Inside these functions user is the folder passed in, and hides the fixture's user().
        std::function<void(const fs::path& user)> make; // puts something at victim.txt there
        std::function<void(const fs::path& user)> unchanged;
    };
    // This and victim_inode are captured by reference, and make leaves in victim_inode what
    // unchanged compares later, so both have to be declared before the table and outlive it.
    fs::path outside = dir_ / "fuera.txt";
    ino_t victim_inode = 0;
    Case cases[] = {
        {"a file",
         [&](const fs::path& user) {
             write_file(user / "victim.txt", "mío");
             victim_inode = inode(user / "victim.txt");
         },
         [&](const fs::path& user) {
             EXPECT_EQ(read_file(user / "victim.txt"), "mío");
             // A new file with the same text would pass the content check; the inode number shows
             // that it is still the same file.
             EXPECT_EQ(inode(user / "victim.txt"), victim_inode);
         }},
        {"a symbolic link to a file elsewhere",
         [&](const fs::path& user) {
             write_file(outside, "secreto");
             fs::create_symlink(outside, user / "victim.txt");
         },
         [&](const fs::path& user) {
             EXPECT_TRUE(fs::is_symlink(user / "victim.txt"));
             EXPECT_EQ(fs::read_symlink(user / "victim.txt"), outside);
             // A mover that wrote through the link would have changed this file.
             EXPECT_EQ(read_file(outside), "secreto");
         }},
        {"a dangling symbolic link",
         [&](const fs::path& user) { fs::create_symlink(dir_ / "no-existe", user / "victim.txt"); },
         [&](const fs::path& user) {
             EXPECT_TRUE(fs::is_symlink(user / "victim.txt"));
             // Creating a file through a dangling link would bring its target into being.
             EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "no-existe")));
         }},
        {"a folder",
         [](const fs::path& user) {
             fs::create_directory(user / "victim.txt");
             write_file(user / "victim.txt" / "dentro", "dentro");
         },
         [](const fs::path& user) {
             EXPECT_EQ(read_file(user / "victim.txt" / "dentro"), "dentro");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the folder leaves to_ pointing at a deleted one, so it has to be opened again
        // after the new folder is made.
        fs::remove_all(dir_ / "descargas");
        fs::create_directory(dir_ / "descargas");
        ::close(to_);
        to_ = ::open((dir_ / "descargas").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The round before moved the file away, so each round needs a new one.
        write_file(dir_ / "privada" / "parcial", "lo descargado");
        c.make(dir_ / "descargas");

        Result<std::string> placed = place("victim.txt");
        ASSERT_TRUE(placed) << placed.error().message;
        EXPECT_EQ(*placed, "victim (1).txt");
        EXPECT_EQ(read_file(user("victim (1).txt")), "lo descargado");
        // read_file alone could have been reading through a link, so the kind of the new entry is
        // checked too.
        EXPECT_FALSE(fs::is_symlink(user("victim (1).txt")));
        EXPECT_TRUE(moved_away());
        c.unchanged(dir_ / "descargas");
        // Exactly these two: nothing extra is left from the attempts.
        EXPECT_EQ(user_names(), (std::set<std::string>{"victim.txt", "victim (1).txt"}));
    }
}

TEST_P(NoReplaceMove, TakenNumberedNamesAreSkipped) {
    write_file(user("datos.tar.gz"), "0");
    write_file(user("datos (1).tar.gz"), "1");
    // A link holds its name as a file does. With the plain name, (1) and (2) taken, the file
    // becomes (3), and the number goes before the whole ".tar.gz".
    fs::create_symlink("datos.tar.gz", user("datos (2).tar.gz"));
    Result<std::string> placed = place("datos.tar.gz");
    ASSERT_TRUE(placed) << placed.error().message;
    EXPECT_EQ(*placed, "datos (3).tar.gz");
    EXPECT_EQ(read_file(user("datos.tar.gz")), "0");
    EXPECT_EQ(read_file(user("datos (1).tar.gz")), "1");
    EXPECT_EQ(read_file(user("datos (3).tar.gz")), "lo descargado");
}

TEST_P(NoReplaceMove, WithEveryNameTakenNothingMovesAndNothingChanges) {
    write_file(user("lleno"), "0");
    // The last number is included: 9999 numbered files and the plain one make the 10000 names
    // counted at the end.
    for (unsigned n = 1; n <= NUMBERED_NAMES_MAX; ++n) {
        write_file(user("lleno (" + std::to_string(n) + ")"), std::to_string(n));
    }
    Result<std::string> placed = place("lleno");
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().kind, ErrorKind::Rejected);
    EXPECT_EQ(placed.error().message,
              "ya hay archivos con el nombre «lleno» y con sus 9999 nombres numerados");
    EXPECT_EQ(read_file(dir_ / "privada" / "parcial"), "lo descargado");
    EXPECT_EQ(read_file(user("lleno (9999)")), "9999");
    EXPECT_EQ(user_names().size(), NUMBERED_NAMES_MAX + 1);
}

TEST_P(NoReplaceMove, ASystemFailureSaysWhatTheSystemSaid) {
    // A missing source must be reported at once as a system error, not taken for an occupied name,
    // and must leave nothing in the user's folder.
    Result<std::string> placed = move()(from_, "no-existe", to_, "informe.pdf");
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().kind, ErrorKind::System);
    EXPECT_EQ(placed.error().os_error, ENOENT);
    EXPECT_FALSE(placed.error().message.empty());
    EXPECT_TRUE(user_names().empty());
}

// The parameter becomes the end of the test's name, as in AFreeNameIsTaken/rename, so its values
// have to be letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ByRenameAndByLink, NoReplaceMove, ::testing::Values("rename", "link"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace tramil::files
