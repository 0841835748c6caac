#include "app/main_window.hpp"
#include "support/boot_state_for.hpp"
#include "support/fake_desktop.hpp"
#include "support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tramil {
namespace {

using desktop::DownloadReport;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tramil::testing::boot_state_for;
using tramil::testing::FakeBackend;
using tramil::testing::LogCapture;
using Kind = DownloadReport::Kind;
using Problem = DownloadReport::Problem;
using Refusal = DownloadReport::Refusal;

DownloadReport report(Kind kind) {
    DownloadReport r;
    r.kind = kind;
    r.url = "http://localhost:3460/exportar/v.bin?token=secreto";
    r.name = "victim.txt";
    r.folder = "/home/ana/Descargas";
    return r;
}

DownloadReport saved(std::string name, std::uint64_t bytes) {
    DownloadReport r = report(Kind::Saved);
    r.path = "/home/ana/Descargas/" + name;
    r.name = std::move(name);
    r.bytes = bytes;
    return r;
}

DownloadReport failed(Problem problem, std::string detail = {}) {
    DownloadReport r = report(Kind::Failed);
    r.problem = problem;
    r.detail = std::move(detail);
    return r;
}

DownloadReport refused(std::string url, Refusal refusal) {
    DownloadReport r;
    r.kind = Kind::Refused;
    r.url = std::move(url);
    r.refusal = refusal;
    return r;
}

TEST(DownloadReports, EachHasItsLineAndOnlyTheEndsAreShown) {
    DownloadReport incomplete = failed(Problem::Incomplete);
    incomplete.bytes = 524288;
    incomplete.expected = 1048576;
    DownloadReport unnamed = failed(Problem::Transfer, "Error de red");
    unnamed.name.clear();
    struct Case {
        DownloadReport report;
        std::string line;
        std::optional<DownloadNotice> notice;
    };
    const Case cases[] = {
        {report(Kind::Started), "descarga: empieza «victim.txt» en /home/ana/Descargas",
         std::nullopt},
        {saved("victim (1).txt", 40),
         "descarga: guardada /home/ana/Descargas/victim (1).txt (40 bytes)",
         DownloadNotice{"Descarga terminada", "«victim (1).txt» está en /home/ana/Descargas."}},
        {saved("uno.txt", 1), "descarga: guardada /home/ana/Descargas/uno.txt (1 byte)",
         DownloadNotice{"Descarga terminada", "«uno.txt» está en /home/ana/Descargas."}},
        {failed(Problem::Transfer, "Error de red"),
         "descarga: falló «victim.txt»: la transferencia falló (Error de red)",
         DownloadNotice{"La descarga falló",
                        "«victim.txt»: la transferencia falló (Error de red)"}},
        {incomplete,
         "descarga: falló «victim.txt»: la conexión se cortó: llegaron 524288 de 1048576 bytes",
         DownloadNotice{"La descarga falló",
                        "«victim.txt»: la conexión se cortó: llegaron 524288 de 1048576 bytes"}},
        {failed(Problem::Folder, "Permiso denegado"),
         "descarga: falló «victim.txt»: no se pudo preparar la carpeta /home/ana/Descargas "
         "(Permiso denegado)",
         DownloadNotice{"La descarga falló", "«victim.txt»: no se pudo preparar la carpeta "
                                             "/home/ana/Descargas (Permiso denegado)"}},
        {failed(Problem::Placing, "No queda espacio en el dispositivo"),
         "descarga: falló «victim.txt»: no se pudo dejar en /home/ana/Descargas (No queda "
         "espacio en el dispositivo)",
         DownloadNotice{"La descarga falló",
                        "«victim.txt»: no se pudo dejar en /home/ana/Descargas (No "
                        "queda espacio en el dispositivo)"}},
        // Nobody is there to see a notice once Tramil has closed.
        {failed(Problem::Closing),
         "descarga: falló «victim.txt»: Tramil se cerró antes de que terminara", std::nullopt},
        // Without a name yet, the address says which download it was; never its path or query.
        {unnamed, "descarga: falló http://localhost: la transferencia falló (Error de red)",
         DownloadNotice{"La descarga falló",
                        "http://localhost: la transferencia falló (Error de red)"}},
        {refused("http://localhost:3460/v.bin", Refusal::Frame),
         "descarga bloqueada: http://localhost (la pidió un marco de la página, no la página)",
         std::nullopt},
        {refused("http://127.0.0.2:8000/marco/v.bin?x=1", Refusal::OtherOrigin),
         "descarga bloqueada: http://127.0.0.2 (no es del panel)", std::nullopt},
        {refused("blob:http://127.0.0.2:8000/6f1c", Refusal::OtherOrigin),
         "descarga bloqueada: blob: (no es del panel)", std::nullopt},
        {refused("data:text/plain,secreto", Refusal::LocalDocument),
         "descarga bloqueada: data: (una dirección data: puede venir de cualquier marco de la "
         "página)",
         std::nullopt},
        {refused("http://localhost:3460/v.bin", Refusal::Unguarded),
         "descarga bloqueada: http://localhost (el módulo de navegación no corre en el proceso "
         "web)",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(download_line(c.report), c.line);
        EXPECT_EQ(download_notice(c.report), c.notice) << c.line;
    }
}

TEST(DownloadReports, ANameFromOutsideIsBoundedInTheLine) {
    DownloadReport r = report(Kind::Started);
    r.name = std::string(5000, 'n');
    std::string line = download_line(r);
    EXPECT_LT(line.size(), 2200U);
    EXPECT_NE(line.find("…»"), std::string::npos) << line.substr(line.size() - 60);
}

TEST(DownloadReports, OnlyThePanelMayDownloadAndTheMainWindowLogsAndNotifies) {
    FakeBackend backend;
    create_main_window(backend, boot_state_for(std::nullopt));
    const desktop::WindowOptions& options = backend.fake_window()->options;
    EXPECT_EQ(options.download_origins,
              (std::vector<url::OriginTuple>{{"http", "localhost", 3460}}));
    ASSERT_TRUE(options.handlers.on_download);

    LogCapture log;
    options.handlers.on_download(report(Kind::Started));
    options.handlers.on_download(saved("victim (1).txt", 40));
    options.handlers.on_download(refused("data:,x", Refusal::LocalDocument));
    options.handlers.on_download(failed(Problem::Closing));
    EXPECT_THAT(
        log.messages(),
        ElementsAre("descarga: empieza «victim.txt» en /home/ana/Descargas",
                    "descarga: guardada /home/ana/Descargas/victim (1).txt (40 bytes)",
                    "descarga bloqueada: data: (una dirección data: puede venir de "
                    "cualquier marco de la página)",
                    "descarga: falló «victim.txt»: Tramil se cerró antes de que terminara"));
    EXPECT_THAT(backend.notifications(),
                ElementsAre(std::pair<std::string, std::string>{
                    "Descarga terminada", "«victim (1).txt» está en /home/ana/Descargas."}));

    // A panel address that is not valid leaves no origin that may download.
    FakeBackend without_panel;
    create_main_window(without_panel, boot_state_for("ftp://localhost"));
    EXPECT_THAT(without_panel.fake_window()->options.download_origins, IsEmpty());
}

} // namespace
} // namespace tramil
