/*
 * Tests two decisions about downloads: whether an address may be saved, and whether a
 * Content-Disposition value asks for a download. The first returns no value when the download is
 * admitted and a reason otherwise; a small helper turns that into a word, so that one table can
 * hold both outcomes. The reasons are tried in an order, which the tests fix where two of them
 * could apply.
 */
#include "desktop/download_admission.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tramil::desktop {
namespace {

using Refusal = DownloadReport::Refusal;

// Gives an admitted download a word of its own, which also makes a failed comparison readable.
std::string text(std::optional<Refusal> refusal) {
    if (!refusal) {
        return "saved";
    }
    // There is no default branch, so a compiler that checks enum switches can point out a new
    // reason that has no word here.
    switch (*refusal) {
    case Refusal::Frame:
        return "Frame";
    case Refusal::OtherOrigin:
        return "OtherOrigin";
    case Refusal::LocalDocument:
        return "LocalDocument";
    case Refusal::Unguarded:
        return "Unguarded";
    }
    return "?";
}

const std::vector<url::OriginTuple> PANEL = {{"http", "localhost", 3460}};

TEST(DownloadRefusal, OnlyThePanelsOwnAddressesAreSaved) {
    struct Case {
        std::string url;
        DownloadSource source;
        std::string outcome;
    };
    const Case cases[] = {
        {"http://localhost:3460/exportar/informe.csv", DownloadSource::MainFrame, "saved"},
        {"http://localhost:3460/v.bin", DownloadSource::Page, "saved"},
        {"HTTP://LOCALHOST:3460/v.bin?x=1#y", DownloadSource::Page, "saved"},
        {"blob:http://localhost:3460/6f1c0a4e-23b4-4bde-9f0e-2a9d3b9c7e11", DownloadSource::Page,
         "saved"},
        // The page's own address, asked for by a frame: the engine said so.
        {"http://localhost:3460/v.bin", DownloadSource::Frame, "Frame"},
        {"blob:http://localhost:3460/6f1c0a4e", DownloadSource::Frame, "Frame"},
        // Other origins: another host, port or scheme of the same host.
        {"http://127.0.0.2:3460/v.bin", DownloadSource::Page, "OtherOrigin"},
        {"http://localhost:3461/v.bin", DownloadSource::MainFrame, "OtherOrigin"},
        {"https://localhost:3460/v.bin", DownloadSource::Page, "OtherOrigin"},
        {"http://127.0.0.1:3460/v.bin", DownloadSource::Page, "OtherOrigin"},
        {"blob:http://127.0.0.2:3460/6f1c0a4e", DownloadSource::Page, "OtherOrigin"},
        {"blob:null/6f1c0a4e", DownloadSource::Page, "OtherOrigin"},
        {"blob:tramil://localhost/6f1c0a4e", DownloadSource::Page, "OtherOrigin"},
        {"blob:", DownloadSource::Page, "OtherOrigin"},
        {"tramil://localhost/index.html", DownloadSource::Page, "OtherOrigin"},
        {"file:///etc/passwd", DownloadSource::Page, "OtherOrigin"},
        {"ftp://localhost:3460/v.bin", DownloadSource::Page, "OtherOrigin"},
        {"about:blank", DownloadSource::Page, "OtherOrigin"},
        {"no es una dirección", DownloadSource::Page, "OtherOrigin"},
        {"", DownloadSource::Page, "OtherOrigin"},
        // data: has no origin to tell the page's frames apart.
        {"data:text/plain,hola", DownloadSource::Page, "LocalDocument"},
        {"DATA:application/octet-stream;base64,AAAA", DownloadSource::Page, "LocalDocument"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(download_refusal(c.url, c.source, true, PANEL)), c.outcome) << c.url;
    }
}

TEST(DownloadRefusal, NothingIsSavedWithoutTheModuleNorWithoutOrigins) {
    // With the flag false the answer is Unguarded for a frame too, where the table above gets
    // Frame, so this check comes before the one on the source.
    for (DownloadSource source :
         {DownloadSource::MainFrame, DownloadSource::Frame, DownloadSource::Page}) {
        EXPECT_EQ(text(download_refusal("http://localhost:3460/v.bin", source, false, PANEL)),
                  "Unguarded");
    }
    // The same address and source would be saved with PANEL; an empty list matches no origin.
    EXPECT_EQ(
        text(download_refusal("http://localhost:3460/v.bin", DownloadSource::MainFrame, true, {})),
        "OtherOrigin");
}

TEST(IsAttachment, TheDispositionTypeDecides) {
    struct Case {
        std::string value;
        bool attachment;
    };
    // Only the part before the first semicolon counts, without the blanks around it and in any
    // letter case. It must be the whole word: "attachments" and "attach" rule out a comparison by
    // prefix, and "inline; filename=attachment" a search through the full value.
    const Case cases[] = {
        {"attachment", true},
        {"attachment; filename=victim.txt", true},
        {"ATTACHMENT;filename*=UTF-8''a%00b", true},
        {"  Attachment  ; filename=x", true},
        {"\tattachment", true},
        {"inline", false},
        {"inline; filename=attachment", false},
        {"", false},
        {"attachments", false},
        {"attach", false},
        {"form-data; name=attachment", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_attachment(c.value), c.attachment) << c.value;
    }
}

} // namespace
} // namespace tramil::desktop
