#include "platform/http/http.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <list>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <utility>
#include <vector>

// An exchange runs on libsoup's asynchronous calls, driven to its end on a main context of the
// calling thread's own: the timer that ends it at its limit then runs on the same thread, between
// the library's steps, and needs no thread of its own (a blocking call would wait in the kernel
// with no one to stop it). Nothing of it reaches the main thread's context.

namespace tramil::http {
namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Ref = std::unique_ptr<T, Unref>;

struct FreeError {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorRef = std::unique_ptr<GError, FreeError>;

// The session's main context is its thread's default while one of its calls runs.
class ContextPush {
  public:
    explicit ContextPush(GMainContext* context) : context_(context) {
        g_main_context_push_thread_default(context_);
    }
    ContextPush(const ContextPush&) = delete;
    ContextPush& operator=(const ContextPush&) = delete;
    ~ContextPush() { g_main_context_pop_thread_default(context_); }

  private:
    GMainContext* context_;
};

// Runs what is ready on the context without waiting: the library's own finishing steps.
void run_ready(GMainContext* context) {
    while (g_main_context_iteration(context, FALSE) != FALSE) {
    }
}

// Where a request's connection goes: straight to the server for a loopback host (no proxy, as a
// user expects of an address on the same computer), otherwise through the desktop's proxy
// settings. An IPv6 loopback literal is handed over already read, so that GLib does not read it
// again through getaddrinfo.
struct Route {
    bool proxied = true;
    std::string literal_address; // an IPv6 loopback address, as text
    guint16 port = 0;

    bool operator==(const Route&) const = default;
};

Route route_of(GUri* uri) {
    Route route;
    const char* given = g_uri_get_host(uri);
    std::string host = given != nullptr ? given : "";
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(g_ascii_tolower(c)); });
    // GLib answers these names with the loopback addresses without asking a resolver (RFC 6761).
    if (lower == "localhost" || lower.ends_with(".localhost")) {
        route.proxied = false;
        return route;
    }
    Ref<GInetAddress> address(g_inet_address_new_from_string(host.c_str()));
    if (!address || g_inet_address_get_is_loopback(address.get()) == FALSE) {
        return route;
    }
    route.proxied = false;
    if (g_inet_address_get_family(address.get()) == G_SOCKET_FAMILY_IPV6) {
        route.literal_address = host;
        int port = g_uri_get_port(uri);
        bool https = g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0;
        route.port = static_cast<guint16>(port > 0 ? port : https ? 443 : 80);
    }
    return route;
}

// An answer that does not begin with a status line: HTTP/0.9 (bare content), told apart from a
// status line the library cannot read by the first bytes, seen before it reads them.
bool looks_like_http09(std::string_view first_bytes) {
    while (!first_bytes.empty() && (first_bytes.front() == '\r' || first_bytes.front() == '\n')) {
        first_bytes.remove_prefix(1);
    }
    if (first_bytes.empty()) {
        return false;
    }
    constexpr std::string_view PREFIX = "HTTP/";
    std::size_t compared = std::min(first_bytes.size(), PREFIX.size());
    return g_ascii_strncasecmp(first_bytes.data(), PREFIX.data(), compared) != 0;
}

bool is_socket_connection(gpointer object) {
    return object != nullptr && g_type_check_instance_is_a(static_cast<GTypeInstance*>(object),
                                                           G_TYPE_SOCKET_CONNECTION) != FALSE;
}

} // namespace

// The session of one Client: libsoup's, the main context it was made on, the route it takes, and
// the connections it opened (to look at an answer's first bytes on their sockets).
struct Session {
    // Kept in a list: a GWeakRef must stay where it was made.
    struct Connection {
        guint64 id = 0;
        GWeakRef stream; // the GSocketConnection, gone when the library drops it
    };

    explicit Session(Route taken) : context(g_main_context_new()), route(std::move(taken)) {
        ContextPush push(context);
        Ref<GSocketAddress> remote;
        if (!route.literal_address.empty()) {
            Ref<GInetAddress> address(
                g_inet_address_new_from_string(route.literal_address.c_str()));
            remote.reset(g_inet_socket_address_new(address.get(), route.port));
        }
        soup = soup_session_new_with_options(
            "proxy-resolver", route.proxied ? g_proxy_resolver_get_default() : nullptr,
            "remote-connectable", remote.get(), "timeout", 0U, "idle-timeout", 0U, nullptr);
        // What the exchange gives is the body as it came, for the request as it was asked.
        soup_session_remove_feature_by_type(soup, SOUP_TYPE_CONTENT_DECODER);
        soup_session_remove_feature_by_type(soup, SOUP_TYPE_AUTH_MANAGER);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        {
            ContextPush push(context);
            g_object_unref(soup); // closes its connections
            run_ready(context);
        }
        for (Connection& connection : connections) {
            g_weak_ref_clear(&connection.stream);
        }
        g_main_context_unref(context);
    }

    void note_connection(guint64 id, GIOStream* stream) {
        std::erase_if(connections, [](Connection& connection) {
            Ref<GObject> alive(static_cast<GObject*>(g_weak_ref_get(&connection.stream)));
            if (alive) {
                return false;
            }
            g_weak_ref_clear(&connection.stream);
            return true;
        });
        Connection& added = connections.emplace_back();
        added.id = id;
        g_weak_ref_init(&added.stream, stream);
    }

    // The socket of the connection with that id, with a reference; null when it is not known.
    Ref<GSocket> socket_of(guint64 id) {
        for (Connection& connection : connections) {
            if (connection.id != id) {
                continue;
            }
            Ref<GObject> stream(static_cast<GObject*>(g_weak_ref_get(&connection.stream)));
            if (is_socket_connection(stream.get())) {
                GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream.get()));
                return Ref<GSocket>(G_SOCKET(g_object_ref(socket)));
            }
        }
        return nullptr;
    }

    GMainContext* context;
    Route route;
    SoupSession* soup = nullptr;
    std::list<Connection> connections;
    std::vector<char> chunk; // what one read of a body takes, kept from one exchange to the next
};

namespace {

// One exchange: its cancellable, its limit, what was seen of it, and the step it waits for.
struct Exchange {
    Exchange(Session& session, SoupMessage* message, GCancellable* cancellable, gint64 deadline)
        : session(session), message(message), cancellable(cancellable), deadline(deadline) {}

    Session& session;
    SoupMessage* message;
    GCancellable* cancellable;
    gint64 deadline;   // monotonic, in microseconds
    bool plain = true; // http, not https: its answer's first bytes can be looked at
    bool timed_out = false;
    bool request_written = false;
    bool reset = false; // the look at the answer met a reset
    std::string first_bytes;
    GAsyncResult* result = nullptr;
    bool unqueued = false;
};

void on_step(GObject*, GAsyncResult* result, gpointer data) {
    static_cast<Exchange*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

// Runs the context until the step in flight gives its result (the limit's timer cancels it).
Ref<GAsyncResult> wait_step(Exchange& exchange) {
    while (exchange.result == nullptr) {
        g_main_context_iteration(exchange.session.context, TRUE);
    }
    return Ref<GAsyncResult>(std::exchange(exchange.result, nullptr));
}

gboolean on_limit(gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    exchange->timed_out = true;
    g_cancellable_cancel(exchange->cancellable);
    return G_SOURCE_REMOVE;
}

void on_network_event(SoupMessage* message, GSocketClientEvent event, GIOStream* stream,
                      gpointer data) {
    if (event == G_SOCKET_CLIENT_CONNECTED && is_socket_connection(stream)) {
        static_cast<Exchange*>(data)->session.note_connection(
            soup_message_get_connection_id(message), stream);
    }
}

void on_wrote_headers(SoupMessage*, gpointer data) {
    static_cast<Exchange*>(data)->request_written = true;
}

// Once the request is out, waits (within the limit) for the answer's first bytes and looks at
// them without taking them; the library reads them after this returns.
void on_wrote_body(SoupMessage* message, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    // A message the library sends again, on a new connection, is looked at anew.
    exchange->first_bytes.clear();
    exchange->reset = false;
    if (!exchange->plain) {
        return;
    }
    Ref<GSocket> socket = exchange->session.socket_of(soup_message_get_connection_id(message));
    if (!socket) {
        return;
    }
    // Nothing else runs on this thread meanwhile, the limit's timer included: the wait ends
    // at the limit by itself.
    GPollFD polled{g_socket_get_fd(socket.get()), G_IO_IN, 0};
    int ready = 0;
    for (;;) {
        gint64 left = exchange->deadline - g_get_monotonic_time();
        int wait =
            left <= 0 ? 0 : static_cast<int>(std::min<gint64>((left + 999) / 1000, G_MAXINT));
        ready = g_poll(&polled, 1, wait);
        if (ready >= 0 || errno != EINTR) {
            break;
        }
    }
    if (ready == 0) {
        exchange->timed_out = true;
        g_cancellable_cancel(exchange->cancellable);
        return;
    }
    // A reset is left for the library to read (a look would take the socket's error away).
    if ((polled.revents & G_IO_ERR) == 0 && (polled.revents & G_IO_IN) != 0) {
        char bytes[16];
        ssize_t got = ::recv(polled.fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
        if (got > 0) {
            exchange->first_bytes.assign(bytes, static_cast<std::size_t>(got));
        } else if (got < 0 && (errno == ECONNRESET || errno == EPIPE)) {
            exchange->reset = true;
        }
    }
}

void on_unqueued(SoupSession*, SoupMessage* message, gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    if (message == exchange->message) {
        exchange->unqueued = true;
    }
}

Error too_large(std::size_t limit, long status) {
    return {ErrorKind::BodyTooLarge, "the body is larger than " + std::to_string(limit) + " bytes",
            0, status};
}

Error failure(const GError* error, const Exchange& exchange, bool in_body,
              std::chrono::milliseconds limit) {
    if (exchange.timed_out || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) != FALSE) {
        return {ErrorKind::TimedOut,
                "no whole answer within " + std::to_string(limit.count()) + " ms"};
    }
    std::string words = error->message != nullptr ? error->message : "";
    if (error->domain == G_RESOLVER_ERROR) {
        return {ErrorKind::NameNotFound, words};
    }
    if (error->domain == SOUP_SESSION_ERROR) {
        switch (error->code) {
        case SOUP_SESSION_ERROR_PARSING:
            return {looks_like_http09(exchange.first_bytes) ? ErrorKind::Http09
                                                            : ErrorKind::BadAnswer,
                    words};
        case SOUP_SESSION_ERROR_ENCODING:
            return {ErrorKind::BadAnswer, words};
        default:
            return {ErrorKind::Other, words};
        }
    }
    if (error->domain != G_IO_ERROR) {
        return {ErrorKind::Other, words};
    }
    switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
        return {ErrorKind::Refused, words};
    case G_IO_ERROR_PARTIAL_INPUT:
        // Closed before a byte of the head came, or inside a body shorter than announced.
        if (exchange.reset) {
            return {ErrorKind::Reset, words};
        }
        return {in_body ? ErrorKind::BadAnswer : ErrorKind::EmptyReply, words};
    case G_IO_ERROR_CONNECTION_CLOSED: // ECONNRESET, EPIPE
        return {ErrorKind::Reset, words};
    case G_IO_ERROR_INVALID_DATA:
        return {ErrorKind::BadAnswer, words};
    default:
        // Before the request went out, the failure was in reaching the server.
        return {exchange.request_written ? ErrorKind::Other : ErrorKind::CouldNotConnect, words};
    }
}

} // namespace

Client::Client() = default;

Client::~Client() = default;

Result<Response> Client::get(const std::string& url, const GetOptions& options) {
    GUri* parsed = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    std::unique_ptr<GUri, void (*)(GUri*)> uri(parsed, g_uri_unref);
    if (!uri) {
        return Error{ErrorKind::Other, "not an address that can be asked: " + url};
    }
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    if (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0) {
        return Error{ErrorKind::Other, "not an http or https address: " + url};
    }
    if (host == nullptr || *host == '\0') {
        return Error{ErrorKind::Other, "an address without a host: " + url};
    }
    Ref<SoupMessage> message(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
    // Another route needs a session of its own; the poller's stays the same.
    Route route = route_of(uri.get());
    if (!session_ || session_->route != route) {
        session_.reset();
        session_ = std::make_unique<Session>(std::move(route));
    }
    Session& session = *session_;
    ContextPush push(session.context);
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Accept", "*/*");

    Ref<GCancellable> cancellable(g_cancellable_new());
    Exchange exchange(session, message.get(), cancellable.get(),
                      g_get_monotonic_time() + std::chrono::microseconds(options.timeout).count());
    exchange.plain = g_ascii_strcasecmp(scheme, "http") == 0;
    const gulong handlers[] = {
        g_signal_connect(message.get(), "network-event", G_CALLBACK(on_network_event), &exchange),
        g_signal_connect(message.get(), "wrote-headers", G_CALLBACK(on_wrote_headers), &exchange),
        g_signal_connect(message.get(), "wrote-body", G_CALLBACK(on_wrote_body), &exchange),
    };
    gulong unqueued_handler =
        g_signal_connect(session.soup, "request-unqueued", G_CALLBACK(on_unqueued), &exchange);
    GSource* limit = g_timeout_source_new(
        static_cast<guint>(std::clamp<long long>(options.timeout.count(), 0, G_MAXUINT)));
    g_source_set_callback(limit, on_limit, &exchange, nullptr);
    g_source_attach(limit, session.context);

    long status = 0;
    std::string body;
    std::optional<Error> failed;
    GError* raw_error = nullptr;
    soup_session_send_async(session.soup, message.get(), G_PRIORITY_DEFAULT, cancellable.get(),
                            on_step, &exchange);
    Ref<GInputStream> stream(
        soup_session_send_finish(session.soup, wait_step(exchange).get(), &raw_error));
    ErrorRef error(std::exchange(raw_error, nullptr));
    if (!stream) {
        failed = failure(error.get(), exchange, false, options.timeout);
    } else {
        status = soup_message_get_status(message.get());
        SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
        bool complete = false;
        if (!options.read_body) {
            // Stopped at the head: the connection goes with the rest of the answer.
        } else if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                   static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) >
                       options.max_body_bytes) {
            // Announced too large: refused before any of it arrives.
            failed = too_large(options.max_body_bytes, status);
        } else {
            if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
                body.reserve(
                    static_cast<std::size_t>(soup_message_headers_get_content_length(headers)));
            }
            std::vector<char>& chunk = session.chunk;
            chunk.resize(64 * 1024);
            for (;;) {
                // One byte beyond the limit is enough to know that the body passes it.
                std::size_t room = std::min(chunk.size(), options.max_body_bytes + 1 - body.size());
                g_input_stream_read_async(stream.get(), chunk.data(), room, G_PRIORITY_DEFAULT,
                                          cancellable.get(), on_step, &exchange);
                gssize got =
                    g_input_stream_read_finish(stream.get(), wait_step(exchange).get(), &raw_error);
                error.reset(std::exchange(raw_error, nullptr));
                if (got > 0) {
                    body.append(chunk.data(), static_cast<std::size_t>(got));
                }
                if (got < 0) {
                    failed = failure(error.get(), exchange, true, options.timeout);
                    break;
                }
                if (got == 0) {
                    complete = true;
                    break;
                }
                if (body.size() > options.max_body_bytes) {
                    failed = too_large(options.max_body_bytes, status);
                    break;
                }
            }
        }
        // An answer left unread is cut with its connection: the cancelled cancellable makes the
        // close drop it instead of reading the rest. A whole one leaves it to be used again.
        if (!complete) {
            g_cancellable_cancel(cancellable.get());
        }
        g_input_stream_close(stream.get(), cancellable.get(), nullptr);
        stream.reset();
    }
    // The library takes the connection back once the message leaves its queue.
    while (!exchange.unqueued) {
        g_main_context_iteration(session.context, TRUE);
    }
    g_signal_handler_disconnect(session.soup, unqueued_handler);
    for (gulong handler : handlers) {
        g_signal_handler_disconnect(message.get(), handler);
    }
    g_source_destroy(limit);
    g_source_unref(limit);
    run_ready(session.context);

    if (failed) {
        return std::move(*failed);
    }
    return Response{status, std::move(body)};
}

Result<Response> get(const std::string& url, const GetOptions& options) {
    Client fresh;
    return fresh.get(url, options);
}

} // namespace tramil::http
