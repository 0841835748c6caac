/*
 * Checks show_in_finder from its JSON argument to the call of the open program. Decoding gives a
 * RevealTarget, resolve_reveal_target turns it into a canonical path or a named RevealError, and
 * the command turns that into an open -R call or an error reply, usually with a log line. The
 * fixture builds a real library on disk with symbolic links that lead out of it, back to its root
 * and to a file inside, because containment is judged on resolved paths.
 */
#include "commands/reveal/reveal_target.hpp"
#include "commands/reveal/show_in_finder.hpp"
#include "support/log_capture.hpp"
#include "support/panel_command_home.hpp"
#include "support/result_text.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace tramil {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::PANEL_PAGE;
using testing::PanelCommandHome;
using testing::ScopedEnv;
using testing::write_file;
using Form = RevealTarget::Form;

// target has to be an object with exactly one member, file or channel, that holds a string.
// Numbers of any size are skipped under other keys, but 18446744073709551616 (2^64) as the file is
// refused just like 1. A lone surrogate becomes U+FFFD, whereas the raw byte FE refuses the
// argument. An empty string decodes and is left for the resolver to refuse.
TEST(RevealTarget, ShapesAreDecodedOrRefused) {
    struct Case {
        std::string args;
        std::optional<RevealTarget> target;
    };
    const Case cases[] = {
        {R"({"target":{"file":"/a"}})", RevealTarget{Form::File, "/a"}},
        {R"({"target":{"channel":"Mi canal"}})", RevealTarget{Form::Channel, "Mi canal"}},
        {R"({"target":{"file":""}})", RevealTarget{Form::File, ""}},
        {R"({"x":[123456789012345678901234567890,-1e400],"target":{"file":"/a"},"y":"\udc00"})",
         RevealTarget{Form::File, "/a"}},
        {R"({"target":{"channel":"Mi canal \ud83d"}})",
         RevealTarget{Form::Channel, "Mi canal \xEF\xBF\xBD"}},
        {R"({"target":{"file":18446744073709551616}})", std::nullopt},
        {R"({"target":"/a"})", std::nullopt},
        {R"({"target":{}})", std::nullopt},
        {R"({"target":{"path":"/a"}})", std::nullopt},
        {R"({"target":{"file":"/a","channel":"b"}})", std::nullopt},
        {R"({"target":{"file":"/a","file":"/b"}})", std::nullopt},
        {R"({"target":{"file":1}})", std::nullopt},
        {R"({"target":{"file":null}})", std::nullopt},
        {R"({"target":{"channel":["a"]}})", std::nullopt},
        {R"({"target":["file","/a"]})", std::nullopt},
        {R"({"target":null})", std::nullopt},
        {R"({"file":"/a"})", std::nullopt},
        {"{\"target\":{\"file\":\"/\xfe\"}}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        Result<RevealTarget> decoded = decode_reveal_target(c.args);
        if (c.target) {
            // Stops the test here on failure, since form and text may only be read from a result
            // that holds a value.
            ASSERT_TRUE(decoded.ok()) << c.args;
            EXPECT_EQ(decoded->form, c.target->form);
            EXPECT_EQ(decoded->text, c.target->text);
        } else {
            EXPECT_TRUE(!decoded.ok()) << c.args;
        }
    }
    desktop::Reply reply = show_in_finder(testing::default_panel(),
                                          desktop::CommandCall{PANEL_PAGE, R"({"target":"/a"})"});
    EXPECT_EQ(text_of(reply),
              "Argumentos no válidos para show_in_finder: «target» tiene que ser un "
              "objeto con un solo miembro: «file» o «channel».");
}

TEST(RevealTarget, DebugFormEscapes) {
    EXPECT_EQ(debug_form({Form::File, "/Users/x/Documents/Tramil/../secret"}),
              R"(File("/Users/x/Documents/Tramil/../secret"))");
    EXPECT_EQ(debug_form({Form::Channel, "Mi canal"}), R"(Channel("Mi canal"))");
    EXPECT_EQ(debug_form({Form::File, "a\"b\\c\nd\re\tf"}), R"(File("a\"b\\c\nd\re\tf"))");
    // The length is given because the text starts with a NUL; without it the string would be
    // empty.
    EXPECT_EQ(debug_form({Form::File, std::string("\0\x1b\x7f", 3)}),
              R"(File("\u{0}\u{1b}\u{7f}"))");
    // C2 85 is the UTF-8 form of the control character U+0085. Escaping therefore works on code
    // points: ñ and € also take several bytes but stay unchanged.
    EXPECT_EQ(debug_form({Form::Channel, "ñ\xc2\x85€"}), "Channel(\"ñ\\u{85}€\")");
    EXPECT_EQ(debug_form({Form::Channel, ""}), R"(Channel(""))");
}

class ShowInFinder : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(library() / "Mi canal" / "a.mp4", "v");
        // This file really exists, so a refusal of a path that leads to it cannot be explained by
        // a missing file.
        write_file(home_.home() / "fuera" / "secreto.txt", "s");
        fs::create_symlink("/etc/hosts", library() / "Mi canal" / "hosts");
        // A relative link target is resolved from the folder that holds the link, so this one
        // leads from the library to fuera in the home folder.
        fs::create_symlink("../fuera", library() / "salida");
        // raiz and punto both resolve to the library root, one by an absolute path and the other
        // by a relative one.
        fs::create_symlink(library(), library() / "Mi canal" / "raiz");
        fs::create_symlink(".", library() / "punto");
        fs::create_symlink("a.mp4", library() / "Mi canal" / "enlace.mp4");
        home_.write_record({{"library", library().string()}});
    }
    fs::path library() const { return home_.home() / "biblioteca"; }
    desktop::Reply call(Form form, const std::string& text,
                        const std::string& caller = PANEL_PAGE) {
        // The double braces make an object with one key; a single pair would make an array of two
        // strings, which the decoder refuses.
        nlohmann::json target = {{form == Form::File ? "file" : "channel", text}};
        return show_in_finder(
            testing::default_panel(),
            desktop::CommandCall{caller, nlohmann::json{{"target", target}}.dump()});
    }
    PanelCommandHome home_;
};

// Parent wins over the other errors: a/b is Invalid as a channel, but a/../b is Parent. Any .. is
// refused by the text alone, even where the path would stay within the library. Existence comes
// before containment, so a path beside the library that does not exist is Missing, not Outside.
// The root itself counts as Outside, also when reached through punto or raiz.
TEST_F(ShowInFinder, TargetsAreResolvedInsideTheLibrary) {
    const std::string lib = library().string();
    // The expected path is canonical too, because the temporary folder may itself lie behind a
    // link, and then library() would differ from the resolved result.
    const std::string canonical_file = fs::canonical(library() / "Mi canal" / "a.mp4").string();
    struct Case {
        Form form;
        std::string text;
        std::string expected; // the canonical path revealed, or the error's name
    };
    // The lengths given for strings with a NUL count the NUL and what follows it: "Mi canal" has 8
    // bytes, so with its NUL it is 9, and with /../.. after that it is 15.
    const Case cases[] = {
        {Form::File, lib + "/Mi canal/a.mp4", canonical_file},
        {Form::File, lib + "//Mi canal/./a.mp4", canonical_file},
        {Form::File, lib + "/Mi canal/enlace.mp4", canonical_file},
        {Form::Channel, "Mi canal", fs::canonical(library() / "Mi canal").string()},
        {Form::File, "videos/a.mp4", "Invalid"},
        {Form::File, "", "Invalid"},
        {Form::File, lib + "/../fuera/secreto.txt", "Parent"},
        {Form::File, lib + "/Mi canal/..", "Parent"},
        {Form::File, lib, "Outside"},
        {Form::File, lib + "/", "Outside"},
        {Form::File, lib + "/punto", "Outside"},
        {Form::File, lib + "/Mi canal/raiz", "Outside"},
        {Form::File, lib + "/Mi canal/hosts", "Outside"},
        {Form::File, lib + "/salida/secreto.txt", "Outside"},
        {Form::File, "/etc/hosts", "Outside"},
        {Form::File, lib + "-otra/x", "Missing"},
        {Form::File, lib + "/Mi canal/borrado.mp4", "Missing"},
        {Form::Channel, "..", "Parent"},
        {Form::Channel, "a/b", "Invalid"},
        {Form::Channel, "a/../b", "Parent"},
        {Form::Channel, ".", "Invalid"},
        {Form::Channel, "", "Invalid"},
        {Form::Channel, "/abs", "Invalid"},
        {Form::Channel, "salida", "Outside"},
        {Form::Channel, "punto", "Outside"},
        {Form::Channel, "No existe", "Missing"},
        {Form::Channel, "a\nb\x01", "Missing"},
        {Form::Channel, std::string(5000, 'x'), "Missing"},
        // A NUL never cuts the path to an existing one.
        {Form::File, lib + "/Mi canal/a.mp4" + std::string("\0.borrado", 9), "Missing"},
        {Form::File, lib + std::string("/Mi canal\0", 10), "Missing"},
        {Form::Channel, std::string("Mi canal\0", 9), "Missing"},
        {Form::Channel, std::string("Mi canal\0/../..", 15), "Parent"},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_reveal_target(lib, RevealTarget{c.form, c.text});
        // Both outcomes are folded into one string for the comparison. They cannot be confused,
        // since a canonical path starts with a slash and an error name does not.
        std::string got = std::holds_alternative<std::string>(resolved)
                              ? std::get<std::string>(resolved)
                              : std::string(std::get<RevealError>(resolved).name());
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // A library root that is itself a link: containment is judged on the folder it resolves to.
    fs::create_directory_symlink(library(), home_.home() / "enlace-biblioteca");
    auto through = resolve_reveal_target((home_.home() / "enlace-biblioteca").string(),
                                         RevealTarget{Form::File, lib + "/Mi canal/a.mp4"});
    // std::get throws when the result holds the other alternative, and the test then fails on the
    // exception.
    EXPECT_EQ(std::get<std::string>(through), canonical_file);
    // Cut at its NUL, this root would be the real library and the channel would be found.
    // NoLibrary shows that the whole string is used.
    auto cut_root = resolve_reveal_target(lib + std::string("\0-otra", 6),
                                          RevealTarget{Form::Channel, "Mi canal"});
    EXPECT_EQ(std::get<RevealError>(cut_root).name(), "NoLibrary");
    auto missing_root = resolve_reveal_target((home_.home() / "nada").string(),
                                              RevealTarget{Form::Channel, "Mi canal"});
    EXPECT_EQ(std::get<RevealError>(missing_root).name(), "NoLibrary");
}

TEST_F(ShowInFinder, RevealsThroughOpenAndLogs) {
    LogCapture log;
    const std::string file = (library() / "Mi canal" / "enlace.mp4").string();
    const std::string canonical = fs::canonical(library() / "Mi canal" / "a.mp4").string();
    // The file asked for is a link, and both the log and open must get the path of the a.mp4 it
    // points to.
    desktop::Reply reply = call(Form::File, file);
    ASSERT_TRUE(reply.ok()) << text_of(reply);
    EXPECT_EQ(text_of(reply), "null");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Finder: " + canonical});
    EXPECT_EQ(home_.open_calls(), (std::vector<std::vector<std::string>>{{"-R", canonical}}));

    // Both failures below happen after the path was accepted, so each call still logs its Finder
    // line. First open runs and reports failure, then it cannot be started at all, and the two get
    // different replies.
    home_.set_open_status(1);
    EXPECT_EQ(text_of(call(Form::Channel, "Mi canal")),
              "El gestor de archivos no pudo mostrar esa ruta.");
    fs::remove(home_.open_helper());
    desktop::Reply missing = call(Form::Channel, "Mi canal");
    EXPECT_TRUE(text_of(missing).starts_with("No se pudo abrir el gestor de archivos: "))
        << text_of(missing);
    // The reply has to carry some detail after the colon; its wording depends on the system and is
    // not compared.
    EXPECT_GT(text_of(missing).size(),
              std::string("No se pudo abrir el gestor de archivos: ").size());
    EXPECT_EQ(log.messages().size(), 3u); // the two "Finder: …" lines and nothing for the failures
}

TEST_F(ShowInFinder, RejectionsAndTheirLogLines) {
    struct Case {
        Form form;
        std::string text;
        std::string caller;
        std::string reply;
        std::vector<std::string> log;
    };
    const std::string lib = library().string();
    // The line break in the second path must appear escaped in the log, which keeps the entry on
    // one line. The last two cases ask for the same file as the first but leave no log line, so
    // the caller is checked before the path; a page on the loopback address is refused like a
    // remote one.
    const Case cases[] = {
        {Form::File,
         "/etc/hosts",
         PANEL_PAGE,
         "Esa ruta está fuera de la biblioteca.",
         {"Finder: rechazado (Outside): File(\"/etc/hosts\")"}},
        {Form::File,
         lib + "/../x\n",
         PANEL_PAGE,
         "La ruta contiene «..» y no se admite.",
         {"Finder: rechazado (Parent): File(\"" + lib + "/../x\\n\")"}},
        {Form::Channel,
         "a/b",
         PANEL_PAGE,
         "La ruta no es válida.",
         {"Finder: rechazado (Invalid): Channel(\"a/b\")"}},
        {Form::Channel,
         "Borrado",
         PANEL_PAGE,
         "Esa ruta ya no existe en el disco.",
         {"Finder: rechazado (Missing): Channel(\"Borrado\")"}},
        {Form::File, "/etc/hosts", "https://example.com/", "Solo el panel puede pedir esto.", {}},
        {Form::File, "/etc/hosts", "http://127.0.0.1:3460/", "Solo el panel puede pedir esto.", {}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        desktop::Reply reply = call(c.form, c.text, c.caller);
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(text_of(reply), c.reply) << c.text;
        EXPECT_EQ(log.messages(), c.log) << c.text;
    }
    {
        LogCapture log;
        // The record still names the old folder, so the library is configured but no longer there.
        fs::rename(library(), home_.home() / "movida");
        EXPECT_EQ(text_of(call(Form::Channel, "Mi canal")),
                  "No existe la carpeta de la biblioteca.");
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"Finder: rechazado (NoLibrary): Channel(\"Mi canal\")"});
    }
    {
        LogCapture log;
        // The reply is the same as for the moved library, so only the empty log tells the two
        // situations apart.
        ScopedEnv no_home("HOME", std::nullopt);
        EXPECT_EQ(text_of(call(Form::Channel, "Mi canal")),
                  "No existe la carpeta de la biblioteca.");
        EXPECT_TRUE(log.messages().empty());
    }
    EXPECT_TRUE(home_.open_calls().empty());
}

TEST_F(ShowInFinder, AHugeRejectedPathLeavesABoundedLogLine) {
    LogCapture log;
    // 50 << 20 is 52428800 characters, far beyond what a file system accepts as a name. That error
    // must come back as Missing, not as an exception.
    const std::string huge = "/" + std::string(50 << 20, 'x');
    EXPECT_EQ(text_of(call(Form::File, huge)), "Esa ruta ya no existe en el disco.");
    EXPECT_EQ(text_of(call(Form::Channel, std::string(3000, 'n'))),
              "Esa ruta ya no existe en el disco.");
    std::vector<std::string> lines = log.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("Finder: rechazado (Missing): File(\"/xxx"))
        << lines[0].substr(0, 80);
    // The 100 bytes leave room for the fixed text before the value, which takes 29 bytes up to
    // "File(".
    EXPECT_LE(lines[0].size(), 100 + log::LOG_VALUE_MAX_BYTES);
    // The line ends in the ellipsis without a closing quote or parenthesis, so the limit applies
    // to the finished debug form and not to the path inside it.
    EXPECT_TRUE(lines[0].ends_with("xxx…")) << lines[0].substr(lines[0].size() - 20);
    EXPECT_LE(lines[1].size(), 100 + log::LOG_VALUE_MAX_BYTES);
    EXPECT_TRUE(lines[1].ends_with("…"));
}

} // namespace
} // namespace tramil
