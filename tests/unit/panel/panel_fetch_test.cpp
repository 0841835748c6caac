#include "panel/panel_fetch.hpp"
#include "support/http_server.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace tramil {
namespace {

using namespace std::chrono_literals;

url::Url address(const std::string& text) {
    return *url::parse(text);
}

// A panel whose answers the test chooses: every GET records its path and gets the status and
// body of the route.
class PanelFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            paths.push_back(req.path);
            res.status = status;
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
        PanelText got = fetch_panel_text(address(root()), "api/state", 5s);
        EXPECT_EQ(got.body, c.text);
        EXPECT_EQ(got.error, c.error);
        // One request, never a followed redirect.
        EXPECT_EQ(requested(), std::vector<std::string>{"/api/state"});
    }
}

TEST_F(PanelFetchTest, TheReferenceIsResolvedAgainstThePanelAddress) {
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
        PanelText got = fetch_panel_text(address(c.base), c.relative, 5s);
        EXPECT_EQ(got.body, "{}");
        EXPECT_EQ(requested(), std::vector<std::string>{c.path});
    }
}

TEST(PanelFetch, AReferenceThatDoesNotResolveIsAnErrorWithoutARequest) {
    PanelText got = fetch_panel_text(address("http://127.0.0.1:1/"), "http://[::1", 5s);
    EXPECT_FALSE(got);
    EXPECT_EQ(got.error, "«http://[::1» no es una dirección válida bajo http://127.0.0.1:1/");
}

TEST(PanelFetch, TransportFailuresGiveTheClientsDescription) {
    int closed = testing::closed_port();
    PanelText refused = fetch_panel_text(
        address("http://127.0.0.1:" + std::to_string(closed) + "/"), "api/state", 5s);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(refused.error.find("HTTP "), std::string::npos);

    testing::SilentServer silent;
    PanelText timed_out = fetch_panel_text(
        address("http://127.0.0.1:" + std::to_string(silent.port()) + "/"), "api/state", 300ms);
    EXPECT_FALSE(timed_out);
    EXPECT_FALSE(timed_out.error.empty());
    EXPECT_NE(timed_out.error, refused.error);
}

} // namespace
} // namespace tramil
