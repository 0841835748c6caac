/*
 * Tests starting the application at login through a desktop entry in the autostart folder. One
 * function works out the file's path from HOME and XDG_CONFIG_HOME, another builds the entry's
 * text, and enabling or disabling writes or removes the file and returns a sentence for the user.
 * The path and the text are checked as plain values first; the later tests then work on real files
 * in a temporary folder.
 */
#include "desktop/desktop.hpp"
#include "desktop/gtk/autostart.hpp"
#include "support/files.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tramil::desktop::gtk {
namespace {

using ::testing::HasSubstr;
using tramil::testing::read_file;
using tramil::testing::TempDir;
using tramil::testing::write_file;

TEST(AutostartFile, FollowsTheXdgConfigHome) {
    // An absolute config_home wins, even when there is no home. A relative or empty one falls back
    // to .config under home, and when home is missing or empty as well there is no file to name.
    struct Case {
        std::optional<std::string_view> home;
        std::optional<std::string_view> config_home;
        std::optional<std::string> file;
    } cases[] = {
        {"/home/ana", std::nullopt, "/home/ana/.config/autostart/es.tramil.tramil.desktop"},
        {"/home/ana", "/srv/conf", "/srv/conf/autostart/es.tramil.tramil.desktop"},
        // A relative XDG_CONFIG_HOME is to be ignored.
        {"/home/ana", "conf", "/home/ana/.config/autostart/es.tramil.tramil.desktop"},
        {"/home/ana", "", "/home/ana/.config/autostart/es.tramil.tramil.desktop"},
        {std::nullopt, "/srv/conf", "/srv/conf/autostart/es.tramil.tramil.desktop"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<std::filesystem::path> file = autostart_file(c.home, c.config_home);
        // The path is compared as a string, so that having no path stays distinct from having an
        // empty one.
        EXPECT_EQ(file ? std::optional<std::string>(file->string()) : std::nullopt, c.file);
    }
}

TEST(AutostartFile, IsThePlaceTheHelpNames) {
    // The help says "~/…" for the file that HOME alone gives.
    std::string place = desktop::start_at_login_place();
    EXPECT_EQ(place, "~/.config/autostart/es.tramil.tramil.desktop");
    // substr(1) drops the "~", so "/home/ana" is joined to "/.config/autostart/…". The help text
    // and the real path must change together.
    EXPECT_EQ(autostart_file("/home/ana", std::nullopt)->string(), "/home/ana" + place.substr(1));
}

TEST(AutostartEntry, QuotesTheExecutableAsDesktopEntriesDo) {
    // TryExec names the file as it is (a plain string: only backslashes doubled), so that the
    // session skips the entry once the program is gone; Exec quotes it as a command.
    struct Case {
        // Two layers of escaping add up in Exec. For /opt/a\b the quotes turn the backslash into
        // two and the string rule doubles those to four, while TryExec has only the second layer
        // and gets two. A percent sign starts a field code in Exec, so it is doubled there, but it
        // does not call for quotes.
        std::string_view executable;
        std::string try_exec;
        std::string exec;
    } cases[] = {
        {"/usr/bin/tramil", "TryExec=/usr/bin/tramil", "Exec=/usr/bin/tramil"},
        {"/home/ana/mis cosas/tramil", "TryExec=/home/ana/mis cosas/tramil",
         "Exec=\"/home/ana/mis cosas/tramil\""},
        {"/opt/100%/tramil", "TryExec=/opt/100%/tramil", "Exec=/opt/100%%/tramil"},
        // Inside quotes " ` $ \ take a backslash, and a desktop entry string doubles backslashes.
        {"/opt/a$b/tramil", "TryExec=/opt/a$b/tramil", "Exec=\"/opt/a\\\\$b/tramil\""},
        {"/opt/a\"b/tramil", "TryExec=/opt/a\"b/tramil", "Exec=\"/opt/a\\\\\"b/tramil\""},
        {"/opt/a\\b/tramil", "TryExec=/opt/a\\\\b/tramil", "Exec=\"/opt/a\\\\\\\\b/tramil\""},
    };
    for (const Case& c : cases) {
        std::optional<std::string> entry = autostart_entry(c.executable);
        ASSERT_TRUE(entry) << c.executable;
        // The line breaks around both keys make the match cover whole lines, so an Exec with
        // something extra at its end would fail.
        EXPECT_THAT(*entry, HasSubstr("\n" + c.try_exec + "\n" + c.exec + "\n")) << c.executable;
        EXPECT_TRUE(entry->starts_with("[Desktop Entry]\nType=Application\nName=Tramil\n"));
        EXPECT_THAT(*entry, HasSubstr("\nIcon=es.tramil.tramil\n"));
    }
    // A relative path gets no entry, since the session would not start from the same folder.
    EXPECT_EQ(autostart_entry("tramil"), std::nullopt);
    // A line break in the path would end the Exec line and begin another key, so no entry is made.
    EXPECT_EQ(autostart_entry("/opt/a\nX-Evil=1/tramil"), std::nullopt);
}

TEST(Autostart, WritesTheEntryAndRemovesIt) {
    TempDir home;
    std::filesystem::path file = home / ".config/autostart/es.tramil.tramil.desktop";

    // The temporary home is empty, so enabling must also create .config and autostart.
    Result<std::string> on = enable_autostart(file, "/usr/bin/tramil");
    EXPECT_TRUE(on.ok());
    EXPECT_EQ(text_of(on),
              "Tramil se abrirá al iniciar la sesión: se ha escrito " + file.string() + ".");
    EXPECT_EQ(read_file(file), *autostart_entry("/usr/bin/tramil"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner writes, everyone
    // reads.
    EXPECT_EQ(info.st_mode & 0777, 0644U);

    // Again, over the old entry: the new one replaces it and nothing else is left in the folder.
    EXPECT_TRUE(enable_autostart(file, "/opt/tramil/bin/tramil").ok());
    EXPECT_THAT(read_file(file), HasSubstr("Exec=/opt/tramil/bin/tramil\n"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    Result<std::string> off = disable_autostart(file);
    EXPECT_TRUE(off.ok());
    EXPECT_EQ(text_of(off),
              "Tramil ya no se abrirá al iniciar la sesión: se ha borrado " + file.string() + ".");
    EXPECT_FALSE(std::filesystem::exists(file));

    // Disabling twice is no error. The second call succeeds with a sentence of its own, because
    // there was nothing to delete.
    Result<std::string> again = disable_autostart(file);
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(text_of(again),
              "Tramil no se abría al iniciar la sesión: no había " + file.string() + ".");
}

TEST(Autostart, ReplacesALinkInsteadOfWritingThroughIt) {
    TempDir home;
    std::filesystem::path folder = home / "autostart";
    std::filesystem::create_directories(folder);
    write_file(home / "elsewhere", "someone else's file");
    std::filesystem::create_symlink(home / "elsewhere", folder / "es.tramil.tramil.desktop");

    // Writing through the link would overwrite the file it points to. The link itself must give
    // way to a regular file, and its target keep its text.
    EXPECT_TRUE(enable_autostart(folder / "es.tramil.tramil.desktop", "/usr/bin/tramil").ok());
    EXPECT_EQ(read_file(home / "elsewhere"), "someone else's file");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "es.tramil.tramil.desktop"));

    std::filesystem::create_symlink(home / "elsewhere", folder / "link.desktop");
    // Removal likewise takes away the link and leaves its target.
    EXPECT_TRUE(disable_autostart(folder / "link.desktop").ok());
    EXPECT_EQ(read_file(home / "elsewhere"), "someone else's file");
}

TEST(Autostart, SaysWhyItCouldNotWrite) {
    TempDir home;
    // A regular file in the middle of the path makes creating the folder fail whatever the user's
    // permissions, so the test also holds when run as root.
    write_file(home / "config", "a file where the folder should be");
    std::filesystem::path file = home / "config/autostart/es.tramil.tramil.desktop";
    Result<std::string> on = enable_autostart(file, "/usr/bin/tramil");
    EXPECT_FALSE(on.ok());
    EXPECT_THAT(text_of(on),
                HasSubstr("No se pudo crear la carpeta " + (home / "config/autostart").string()));

    // No entry can be built for a relative executable, so the call fails before x.desktop comes
    // into being.
    Result<std::string> refused = enable_autostart(home / "x.desktop", "relative/tramil");
    EXPECT_FALSE(refused.ok());
    EXPECT_THAT(text_of(refused), HasSubstr("no cabe en ella"));
    EXPECT_FALSE(std::filesystem::exists(home / "x.desktop"));

    // A folder in the entry's place cannot be removed like a file.
    std::filesystem::create_directories(home / "dir.desktop");
    // The folder is empty, so a removal that also accepts empty folders would wrongly succeed
    // here.
    Result<std::string> off = disable_autostart(home / "dir.desktop");
    EXPECT_FALSE(off.ok());
    EXPECT_THAT(text_of(off), HasSubstr("No se pudo borrar " + (home / "dir.desktop").string()));
}

} // namespace
} // namespace tramil::desktop::gtk
