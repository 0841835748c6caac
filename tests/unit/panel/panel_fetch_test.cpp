/*
 * Runs fetch_panel_text against small local HTTP servers and checks which answers give a text,
 * which give an error and what reaches the server. PanelFetchTest holds one server with a
 * catch-all route: a test calls answer() to choose the status and body, fetches, and may then read
 * requested(). The handler runs on a server thread, so status, body and paths are shared under one
 * mutex. The tests for an endless body, a silent peer or a second thread build their own servers.
 * Results are compared through body_of, error_of and too_large, which turn a Result into plain
 * values.
 */
#include "panel/panel_fetch.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tramil {
namespace {

using namespace std::chrono_literals;

// The parse result is dereferenced unchecked, so pass only text that url::parse accepts.
url::Url address(const std::string& text) {
    return *url::parse(text);
}

std::optional<std::string> body_of(const Result<std::string>& fetched) {
    return fetched ? std::optional<std::string>(*fetched) : std::nullopt;
}

// Success gives an empty string, so a table row with error "" expects a fetched text. An empty
// body is a success too: body_of then holds "" and not nullopt, which is why the first table
// compares both helpers.
std::string error_of(const Result<std::string>& fetched) {
    return fetched ? std::string() : fetched.error().message;
}

// Looks at the kind and not the message, so a body over the limit can be told from a timeout or an
// HTTP status error.
bool too_large(const Result<std::string>& fetched) {
    return !fetched && fetched.error().kind == ErrorKind::BodyTooLarge;
}

// A panel whose answers the test chooses: every GET records its path and gets the status and
// body of the route.
class PanelFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // Held for the whole answer, so a request sees a status and body that were set
            // together by answer().
            std::lock_guard lock(mutex);
            paths.push_back(req.path);
            res.status = status;
            // The target falls under the same catch-all route, so a client that followed the
            // redirect would leave a second path, "/api/elsewhere", in the record.
            if (status == 302) {
                res.set_header("Location", "/api/elsewhere");
            }
            res.set_content(body, "application/json");
        });
        port = server.start();
    }
    std::string root() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::vector<std::string> requested() {
        std::lock_guard lock(mutex);
        return paths;
    }
    // Clears the recorded paths along with the new answer, so requested() after one fetch lists
    // that fetch alone. Call it before each fetch whose requests are to be checked.
    void answer(int new_status, std::string new_body) {
        std::lock_guard lock(mutex);
        status = new_status;
        body = std::move(new_body);
        paths.clear();
    }

    testing::HttpServer server;
    std::mutex mutex;
    std::vector<std::string> paths;
    int status = 200;
    std::string body;
    int port = 0;
};

TEST_F(PanelFetchTest, Only2xxWithAUtf8BodyGivesTheText) {
    // The status is judged before the body: 500 with the byte 0xff expects "HTTP 500", not the
    // UTF-8 error. Of the refused 200 bodies, 0xe9 starts a three-byte sequence that never
    // continues, 0xff can start none, and ed a0 80 would encode U+D800, which UTF-8 excludes.
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> text;
        std::string error;
    } cases[] = {
        {200, R"({"library": []})", R"({"library": []})", ""},
        {200, "año · «x» — 🎬", "año · «x» — 🎬", ""},
        {200, "", "", ""},
        {204, "", "", ""},
        {299, "ok", "ok", ""},
        {302, "moved", std::nullopt, "HTTP 302"},
        {304, "", std::nullopt, "HTTP 304"},
        {404, "not here", std::nullopt, "HTTP 404"},
        {500, "boom", std::nullopt, "HTTP 500"},
        {503, "", std::nullopt, "HTTP 503"},
        {200, "caf\xe9", std::nullopt, "la respuesta no es texto UTF-8 válido"},
        {200, std::string("\xff\xfe{}", 4), std::nullopt, "la respuesta no es texto UTF-8 válido"},
        {200, "\xed\xa0\x80", std::nullopt, "la respuesta no es texto UTF-8 válido"}, // a surrogate
        {500, "\xff", std::nullopt, "HTTP 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        answer(c.status, c.body);
        Result<std::string> got =
            fetch_panel_text(address(root()), "api/state", 5s, STATE_BODY_LIMIT);
        EXPECT_EQ(body_of(got), c.text);
        EXPECT_EQ(error_of(got), c.error);
        // One request, never a followed redirect.
        EXPECT_EQ(requested(), std::vector<std::string>{"/api/state"});
    }
}

// A body of `size` bytes, announced with its length.
std::string spaces(std::size_t size) {
    // The two brackets count towards the size, so `size` must be at least 2; below that the
    // unsigned subtraction would wrap round to a huge length.
    return "[" + std::string(size - 2, ' ') + "]";
}

TEST_F(PanelFetchTest, ABodyUpToTheLimitIsReadAndOneByteMoreStopsTheExchange) {
    testing::LogCapture log;
    // 65536 bytes: the first body has exactly that many and is expected whole, the second has
    // 65537 and is expected to fail.
    const std::size_t limit = 64 * 1024;
    answer(200, spaces(limit));
    Result<std::string> got = fetch_panel_text(address(root()), "api/state", 5s, limit);
    EXPECT_EQ(body_of(got), spaces(limit));

    answer(200, spaces(limit + 1));
    got = fetch_panel_text(address(root()), "api/state", 5s, limit);
    EXPECT_FALSE(got);
    EXPECT_TRUE(too_large(got));
    EXPECT_EQ(error_of(got), "the body is larger than 65536 bytes");
    // The log is read after both fetches, so this single line also shows that the body of exactly
    // the limit logged nothing.
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"respuesta del panel demasiado grande: " + root() +
                                       "api/state pasa del límite de 64 KiB; se "
                                       "corta"});
}

// An error status wins over the size of its body: 65537 bytes with a 404 must give "HTTP 404" and
// not the kind BodyTooLarge, so a caller learns what the server said.
TEST_F(PanelFetchTest, AnErrorStatusWithABodyBeyondTheLimitIsThatStatus) {
    testing::LogCapture log;
    const std::size_t limit = 64 * 1024;
    struct Case {
        int status;
        std::string error;
    } cases[] = {{404, "HTTP 404"}, {500, "HTTP 500"}, {302, "HTTP 302"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        answer(c.status, spaces(limit + 1));
        Result<std::string> got = fetch_panel_text(address(root()), "api/state", 5s, limit);
        EXPECT_FALSE(got);
        EXPECT_FALSE(too_large(got));
        EXPECT_EQ(error_of(got), c.error);
    }
}

TEST(PanelFetch, AnEndlessBodyIsStoppedAsSoonAsItPassesTheLimit) {
    testing::LogCapture log;
    testing::HttpServer server;
    // Atomic because the content provider adds to it on a server thread while the test reads it
    // here.
    std::atomic<std::size_t> sent{0};
    const std::string chunk(64 * 1024, ' ');
    server.routes().Get("/api/state", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [&](std::size_t,
                                                                 httplib::DataSink& sink) {
            // Bounded so that a client that never stops reading cannot keep the test going.
            if (sent.load() > (std::size_t{1} << 30) || !sink.write(chunk.data(), chunk.size())) {
                sink.done();
                return false;
            }
            // Counted after a successful write, so a chunk the client refused is not included.
            sent += chunk.size();
            return true;
        });
    });
    int port = server.start();
    Result<std::string> got = fetch_panel_text(
        address("http://127.0.0.1:" + std::to_string(port) + "/"), "api/state", 10s, 1024 * 1024);
    EXPECT_FALSE(got);
    // Stopped at the size limit, not at the time limit (which would be a timeout).
    EXPECT_TRUE(too_large(got));
    EXPECT_EQ(error_of(got), "the body is larger than 1048576 bytes");
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_THAT(log.messages()[0],
                ::testing::EndsWith("api/state pasa del límite de 1 MiB; se corta"));
    server.stop();
    // What the socket buffers held beyond the limit, never the rest of an endless body.
    EXPECT_LT(sent.load(), std::size_t{64} * 1024 * 1024);
}

TEST(ByteSizeText, NamesWholeUnits) {
    EXPECT_EQ(byte_size_text(STATE_BODY_LIMIT), "64 MiB");
    EXPECT_EQ(byte_size_text(RECORD_BODY_LIMIT), "8 KiB");
    // 1500 is 1024 + 476, no whole number of KiB, so it stays in bytes instead of being rounded.
    EXPECT_EQ(byte_size_text(1500), "1500 bytes");
}

TEST_F(PanelFetchTest, TheReferenceIsResolvedAgainstThePanelAddress) {
    // A trailing slash decides the result: under "panel/" the reference is appended, while "panel"
    // is a last segment that "api/state" replaces. "../" takes one directory off "a/b/", leaving
    // "/a/api/state". The recorded path has neither query nor fragment.
    struct Case {
        std::string base;
        std::string relative;
        std::string path;
    } cases[] = {
        {root(), "api/state", "/api/state"},
        {root(), "api/version", "/api/version"},
        {root() + "panel/", "api/state", "/panel/api/state"},
        {root() + "panel", "api/state", "/api/state"},
        {root() + "a/b/", "../api/state", "/a/api/state"},
        {root(), "/api/state?x=1#frag", "/api/state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + " + " + c.relative);
        answer(200, "{}");
        Result<std::string> got =
            fetch_panel_text(address(c.base), c.relative, 5s, STATE_BODY_LIMIT);
        EXPECT_EQ(body_of(got), "{}");
        EXPECT_EQ(requested(), std::vector<std::string>{c.path});
    }
}

TEST(PanelFetch, AReferenceThatDoesNotResolveIsAnErrorWithoutARequest) {
    // The bracket of the IPv6 host is never closed, so the reference cannot be parsed. The exact
    // sentence checked below is about the address; a connection attempt to port 1 would have
    // failed with a transport error instead.
    Result<std::string> got =
        fetch_panel_text(address("http://127.0.0.1:1/"), "http://[::1", 5s, STATE_BODY_LIMIT);
    EXPECT_FALSE(got);
    EXPECT_EQ(error_of(got), "«http://[::1» no es una dirección válida bajo http://127.0.0.1:1/");
}

TEST(PanelFetch, TransportFailuresGiveTheClientsDescription) {
    int closed = testing::closed_port();
    Result<std::string> refused =
        fetch_panel_text(address("http://127.0.0.1:" + std::to_string(closed) + "/"), "api/state",
                         5s, STATE_BODY_LIMIT);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(error_of(refused).empty());
    // The wording belongs to the HTTP client, so it is not pinned: it must be present, must not
    // look like a status error, and must differ between a refused connection and a timeout.
    EXPECT_EQ(error_of(refused).find("HTTP "), std::string::npos);

    testing::SilentServer silent;
    Result<std::string> timed_out =
        fetch_panel_text(address("http://127.0.0.1:" + std::to_string(silent.port()) + "/"),
                         "api/state", 300ms, STATE_BODY_LIMIT);
    EXPECT_FALSE(timed_out);
    EXPECT_FALSE(error_of(timed_out).empty());
    EXPECT_NE(error_of(timed_out), error_of(refused));
}

TEST(PanelFetch, OneThreadsFetchesShareOneConnectionToThePanel) {
    testing::HttpServer server;
    server.routes().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
        // The body is the client's own port number, so two equal bodies mean that both requests
        // came over the same connection.
        res.set_content(std::to_string(req.remote_port), "application/json");
    });
    int port = server.start();
    url::Url panel = address("http://127.0.0.1:" + std::to_string(port) + "/");
    Result<std::string> state = fetch_panel_text(panel, "api/state", 5s, STATE_BODY_LIMIT);
    // Another time limit and body limit than the first fetch, to show that neither of them splits
    // the connection.
    Result<std::string> version = fetch_panel_text(panel, "api/version", 3s, RECORD_BODY_LIMIT);
    ASSERT_TRUE(state) << error_of(state);
    ASSERT_TRUE(version) << error_of(version);
    EXPECT_EQ(*version, *state);
    // Another thread has a client of its own.
    Result<std::string> elsewhere = Error{};
    // Joined at once, so `elsewhere` is fully written before it is read, and its initial error
    // remains if nothing is assigned.
    std::thread([&] {
        elsewhere = fetch_panel_text(panel, "api/state", 5s, STATE_BODY_LIMIT);
    }).join();
    ASSERT_TRUE(elsewhere) << error_of(elsewhere);
    EXPECT_NE(*elsewhere, *state);
}

} // namespace
} // namespace tramil
