#include "panel/panel_probe.hpp"
#include "support/http_server.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

url::Url address(int port) {
    return *url::parse("http://127.0.0.1:" + std::to_string(port) + "/");
}

TEST(PanelProbe, StatusesAreAnswersAndOnly2xxMeansTheMachineAnswers) {
    testing::HttpServer server;
    int requests = 0;
    int status = 200;
    server.routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.status = status;
        if (status == 302) {
            res.set_header("Location", "/elsewhere");
        }
        res.set_content(std::string(1 << 20, 'x'), "text/html"); // a body the probe never needs
    });
    server.routes().Get("/elsewhere",
                        [&](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    int port = server.start();
    std::string shown = "http://127.0.0.1:" + std::to_string(port);

    struct Case {
        int status;
        std::optional<std::string> result;
    } cases[] = {
        {200, std::nullopt},
        {204, std::nullopt},
        {302, "El servidor de " + shown + " contestó con un error (HTTP 302)."},
        {404, "El servidor de " + shown + " contestó con un error (HTTP 404)."},
        {503, "El servidor de " + shown + " contestó con un error (HTTP 503)."},
    };
    for (const auto& c : cases) {
        status = c.status;
        int before = requests;
        EXPECT_EQ(probe_panel(address(port)), c.result) << c.status;
        EXPECT_EQ(requests, before + 1) << "one request, no redirect followed";
    }
}

TEST(PanelProbe, NothingListeningIsARefusedConnection) {
    int port = testing::closed_port();
    EXPECT_EQ(probe_panel(address(port)), "No hay nada escuchando en http://127.0.0.1:" +
                                              std::to_string(port) + " (conexión rechazada).");
}

TEST(PanelProbe, AServerThatNeverAnswersTimesOut) {
    testing::SilentServer silent;
    EXPECT_EQ(probe_panel(address(silent.port())),
              "El servidor de http://127.0.0.1:" + std::to_string(silent.port()) +
                  " no contesta (se agotó el tiempo de espera).");
}

TEST(PanelProbe, AnUnresolvableHostCannotBeReached) {
    // ".invalid" never resolves (RFC 6761).
    EXPECT_EQ(probe_panel(*url::parse("http://panel.invalid:3460/")),
              "No se pudo conectar con http://panel.invalid:3460.");
}

} // namespace
} // namespace tramil
