#include "platform/files/download_name.hpp"

#include <gtest/gtest.h>
#include <string>

namespace tramil::files {
namespace {

TEST(SafeFileName, LeavesOnePlainNameOfTheFolder) {
    struct Case {
        std::string suggested;
        std::string name;
    } cases[] = {
        {"informe.pdf", "informe.pdf"},
        {"Informe de ventas 2024.xlsx", "Informe de ventas 2024.xlsx"},
        {"canción «nueva».mp3", "canción «nueva».mp3"},
        {"sin extensión", "sin extensión"},
        // What leads elsewhere.
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "etcpasswd"},
        {"..\\..\\win.ini", "win.ini"},
        {"a/../b.txt", "a..b.txt"},
        {"carpeta/", "carpeta"},
        // What hides the file.
        {".bashrc", "bashrc"},
        {"...profile", "profile"},
        {" . .ssh", "ssh"},
        {"  espacios.txt  ", "espacios.txt"},
        // Control characters: NUL, line breaks, escapes, DEL, C1.
        {std::string("a\0b.txt", 7), "ab.txt"},
        {"a\nb.txt", "ab.txt"},
        {"a\r\nb\t.txt", "ab.txt"},
        {"\x1b[31mrojo.txt", "[31mrojo.txt"},
        {"borrar\x7f.txt", "borrar.txt"},
        {"c1\xc2\x85.txt", "c1.txt"},
        // Text-direction characters that make "gpj.exe" read as "exe.jpg".
        {"foto\xe2\x80\xaegpj.exe", "fotogpj.exe"},
        {"\xe2\x81\xa6x\xe2\x81\xa9.txt", "x.txt"},
        {"\xe2\x80\x8fy.txt", "y.txt"},
        // Ill-formed UTF-8 is shown as such, never passed on.
        {"mal\xff.txt", "mal\xef\xbf\xbd.txt"},
        // Nothing left.
        {"", "descarga"},
        {"..", "descarga"},
        {"/", "descarga"},
        {"../", "descarga"},
        {" \n\t", "descarga"},
        {std::string("\0", 1), "descarga"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safe_file_name(c.suggested), c.name) << c.suggested;
    }
}

TEST(SafeFileName, ALongNameIsCutBeforeItsExtensionAtACharacterBoundary) {
    struct Case {
        std::string suggested;
        std::string kept_start; // the name starts with this
        std::string extension;  // and ends with this
    } cases[] = {
        {std::string(1000, 'a') + ".pdf", "aaaa", ".pdf"},
        {std::string(1000, 'b'), "bbbb", "b"},
        {std::string(999, 'c') + ".tar.gz", "cccc", "c.tar.gz"},
        // Two-byte letters: the cut never falls inside one.
        {[] {
             std::string s;
             for (int i = 0; i < 400; ++i) {
                 s += "ñ";
             }
             return s + ".txt";
         }(),
         "ññ", "ñ.txt"},
        // An "extension" too long to be one is part of the name.
        {"x." + std::string(900, 'd'), "x.dd", "d"},
    };
    for (const Case& c : cases) {
        std::string name = safe_file_name(c.suggested);
        EXPECT_LE(name.size(), SAFE_NAME_MAX_BYTES) << c.suggested.substr(0, 20);
        EXPECT_GE(name.size(), SAFE_NAME_MAX_BYTES - 2) << name;
        EXPECT_EQ(name.substr(0, c.kept_start.size()), c.kept_start) << name;
        ASSERT_GE(name.size(), c.extension.size());
        EXPECT_EQ(name.substr(name.size() - c.extension.size()), c.extension) << name;
        // Still whole characters, and still room for the highest number in a file name.
        EXPECT_EQ(safe_file_name(name), name);
        EXPECT_LE(numbered_name(name, 9999).size(), 255U);
    }
    std::string exact(SAFE_NAME_MAX_BYTES, 'e');
    EXPECT_EQ(safe_file_name(exact), exact);
}

TEST(NumberedName, ANumberGoesBeforeTheExtension) {
    struct Case {
        std::string name;
        unsigned n;
        std::string numbered;
    } cases[] = {
        {"victim.txt", 0, "victim.txt"},
        {"victim.txt", 1, "victim (1).txt"},
        {"victim.txt", 2, "victim (2).txt"},
        {"informe final.pdf", 10, "informe final (10).pdf"},
        {"sin extensión", 1, "sin extensión (1)"},
        {"datos.tar.gz", 1, "datos (1).tar.gz"},
        {"DATOS.TAR.XZ", 3, "DATOS (3).TAR.XZ"},
        {"a.tar", 1, "a (1).tar"},
        {"tar.gz", 1, "tar (1).gz"},
        {"version.1.2.zip", 1, "version.1.2 (1).zip"},
        {"acta. Reunión del lunes", 1, "acta. Reunión del lunes (1)"},
        {"bashrc", 1, "bashrc (1)"},
        {".oculto", 1, ".oculto (1)"},
        {"fin.", 1, "fin (1)."},
        {"descarga", 9999, "descarga (9999)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numbered_name(c.name, c.n), c.numbered) << c.name << " " << c.n;
    }
}

} // namespace
} // namespace tramil::files
