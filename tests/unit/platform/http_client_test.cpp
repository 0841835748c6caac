#include "platform/http/http.hpp"
#include "support/eventually.hpp"
#include "support/http_server.hpp"

#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

// Every name lookup of this test program passes here on its way to the C library's, so a test can
// tell whether a request asked the resolver at all.
namespace {
std::atomic<int> name_lookups{0};
}

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    name_lookups.fetch_add(1);
    return real(node, service, hints, result);
}

namespace tramil::http {
namespace {

using namespace std::chrono_literals;

// Answers every GET with the client port of the connection it came on.
class ConnectionServer {
  public:
    ConnectionServer() {
        server.routes().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        port = server.start();
    }
    std::string url() const { return server.url("/api/state"); }

    testing::HttpServer server;
    int port = 0;
};

std::string body(const Result<Response>& result) {
    return result ? result->body : "failure: " + result.error().message;
}

TEST(HttpClient, OneClientKeepsItsConnectionFromOneRequestToTheNext) {
    ConnectionServer server;
    Client client;
    std::string first = body(client.get(server.url(), {}));
    std::string second = body(client.get(server.url(), {}));
    ASSERT_EQ(first.find("failure"), std::string::npos) << first;
    EXPECT_EQ(second, first);
    // A transfer stopped after the head leaves no connection to keep; the next request makes one.
    EXPECT_TRUE(body(client.get(server.url(), {1s, /*read_body=*/false})).empty());
    std::string after_head = body(client.get(server.url(), {}));
    EXPECT_EQ(after_head.find("failure"), std::string::npos) << after_head;
    EXPECT_EQ(body(client.get(server.url(), {})), after_head);
}

TEST(HttpClient, FreshRequestsEachMakeTheirOwnConnection) {
    ConnectionServer server;
    std::string first = body(get(server.url(), {}));
    std::string second = body(get(server.url(), {}));
    ASSERT_EQ(first.find("failure"), std::string::npos) << first;
    EXPECT_NE(second, first);
}

TEST(HttpClient, AConnectionTheServerDroppedIsMadeAnew) {
    std::optional<Client> kept;
    Client& client = kept.emplace();
    auto serve = [](httplib::Server& server, const std::string& name) {
        server.Get(".*", [name](const httplib::Request& req, httplib::Response& res) {
            res.set_content(name + " " + std::to_string(req.remote_port), "text/plain");
        });
    };
    httplib::Server first;
    serve(first, "first");
    first.set_keep_alive_timeout(1); // its stop waits that long for the connection kept open
    int port = first.bind_to_any_port("127.0.0.1");
    std::thread first_thread([&] { first.listen_after_bind(); });
    ASSERT_TRUE(testing::eventually([&] { return first.is_running(); }));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::string from_first = body(client.get(url, {}));
    EXPECT_EQ(from_first.rfind("first ", 0), 0u) << from_first;
    // The server goes away with the connection the client keeps; another takes its port.
    first.stop();
    first_thread.join();

    httplib::Server second;
    serve(second, "second");
    ASSERT_TRUE(second.bind_to_port("127.0.0.1", port));
    std::thread second_thread([&] { second.listen_after_bind(); });
    ASSERT_TRUE(testing::eventually([&] { return second.is_running(); }));
    std::string from_second = body(client.get(url, {}));
    std::string again = body(client.get(url, {}));
    kept.reset(); // closes the connection, so the server stops at once
    second.stop();
    second_thread.join();
    EXPECT_EQ(from_second.rfind("second ", 0), 0u) << from_second;
    EXPECT_EQ(again, from_second); // and the new connection is kept in turn
}

TEST(HttpClient, ALoopbackAddressWrittenOutAsksNoResolver) {
    ConnectionServer server;
    Client client;
    const std::string port = std::to_string(server.port);
    const int before = name_lookups.load();
    for (const std::string host : {"127.0.0.1", "[::1]", "localhost"}) {
        client.get("http://" + host + ":" + port + "/", {2s});
        get("http://" + host + ":" + port + "/", {2s});
    }
    EXPECT_EQ(name_lookups.load(), before);
    // A name is looked up, through the function above: the count can move.
    get("http://tramil-test-name.invalid:" + port + "/", {2s});
    EXPECT_GT(name_lookups.load(), before);
}

} // namespace
} // namespace tramil::http
