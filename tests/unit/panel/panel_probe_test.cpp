/*
 * Probes local servers with probe_panel and checks that a 2xx status counts as success and that
 * each failure becomes one Spanish sentence naming the address. failure_text turns the outcome
 * into an optional sentence, where nullopt means success, so the tables can compare it directly.
 * Real HTTP answers come from HttpServer, raw or broken ones from ScriptedServer, and a peer that
 * never replies from SilentServer. The last test calls failure_reason directly, without any
 * connection.
 */
#include "panel/panel_probe.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/result_text.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

// The address ends in a slash, but the sentences are expected to show it without one; the log
// lines keep it.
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
    // Answers 200, so a probe that followed the redirect would report success where the table
    // expects the HTTP 302 sentence.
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
        // The counter runs on over all cases, so each one compares with the value just before its
        // own probe.
        int before = requests;
        Result<void> probed = probe_panel(address(port));
        EXPECT_EQ(failure_text(probed), c.result) << c.status;
        if (!probed) {
            // The number is also carried as a field, so callers need not pick it out of the
            // sentence.
            EXPECT_EQ(probed.error().http_status, c.status);
        }
        EXPECT_EQ(requests, before + 1) << "one request, no redirect followed";
    }
}

TEST(PanelProbe, NothingListeningIsARefusedConnection) {
    int port = testing::closed_port();
    Result<void> probed = probe_panel(address(port));
    ASSERT_FALSE(probed);
    EXPECT_EQ(probed.error().kind, ErrorKind::Refused);
    EXPECT_EQ(failure_text(probed), "No hay nada escuchando en http://127.0.0.1:" +
                                        std::to_string(port) + " (conexión rechazada).");
}

TEST(PanelProbe, AServerThatNeverAnswersTimesOut) {
    testing::SilentServer silent;
    // The call passes no time limit, so this test lasts as long as the probe's own.
    EXPECT_EQ(failure_text(probe_panel(address(silent.port()))),
              "El servidor de http://127.0.0.1:" + std::to_string(silent.port()) +
                  " no contesta (se agotó el tiempo de espera).");
}

TEST(PanelProbe, AnUnresolvableHostIsANameNotFound) {
    // ".invalid" never resolves (RFC 6761).
    EXPECT_EQ(failure_text(probe_panel(*url::parse("http://panel.invalid:3460/"))),
              "No se pudo conectar con http://panel.invalid:3460: no se encuentra ese nombre de "
              "equipo.");
}

// Servers that answer wrongly: the sentence is Spanish, and the client's own (English) words are
// in the log line alone.
TEST(PanelProbe, BrokenAnswersAreSpanishSentencesAndTheClientsWordsAreLogged) {
    // `answer` is sent as raw bytes, and `reset` asks for the connection to be reset.
    // `after_address` is the end of the expected sentence, following the address; left empty, it
    // means the probe must succeed, as with 900 bytes announced and 2 sent.
    struct Case {
        std::string name;
        std::string answer;
        bool reset;
        std::string after_address;
    };
    const Case cases[] = {
        {"empty reply", "", false, ": cerró la conexión sin contestar."},
        {"reset", "", true, ": la conexión se cortó antes de la respuesta."},
        {"HTTP/0.9", "hola\n", false,
         ": contestó sin cabeceras HTTP (HTTP/0.9), y eso no se admite."},
        {"bad status line", "HTTP/1.1 2x0 OK\r\n\r\n", false,
         ": lo que contestó no es una respuesta HTTP válida."},
        {"shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\nab", false, ""},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count of one log line below covers this probe alone.
        testing::LogCapture log;
        testing::ScriptedServer server(c.answer, c.reset);
        std::string shown = "http://127.0.0.1:" + std::to_string(server.port());
        std::optional<std::string> reason = failure_text(probe_panel(address(server.port())));
        if (c.after_address.empty()) {
            // The probe stops reading at the head, so a short body is no failure of its own.
            EXPECT_EQ(reason, std::nullopt) << c.name;
            continue;
        }
        EXPECT_EQ(reason, "No se pudo conectar con " + shown + c.after_address) << c.name;
        auto lines = log.messages();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_TRUE(lines[0].starts_with("panel: " + shown + "/: la conexión falló (")) << lines[0];
        // Longer than the same line with empty parentheses, so some words of the client's stand
        // inside them; which ones is left open.
        EXPECT_GT(lines[0].size(), ("panel: " + shown + "/: la conexión falló ()").size());
    }
}

TEST(PanelProbe, EveryFailureKindHasASpanishSentence) {
    using Kind = ErrorKind;
    // The kinds are listed by hand: a kind added to ErrorKind is covered here only once it is
    // added to this list too.
    for (Kind kind : {Kind::Refused, Kind::TimedOut, Kind::CouldNotConnect, Kind::NameNotFound,
                      Kind::EmptyReply, Kind::Reset, Kind::Http09, Kind::BadAnswer,
                      Kind::BodyTooLarge, Kind::Other}) {
        std::string text = failure_reason("http://localhost:3460", kind);
        EXPECT_NE(text.find("http://localhost:3460"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(".")) << text;
    }
    // Other has no cause to tell, so it is expected to give the general sentence.
    EXPECT_EQ(failure_reason("http://localhost:3460", Kind::Other),
              "No se pudo conectar con http://localhost:3460: la conexión falló.");
}

} // namespace
} // namespace tramil
