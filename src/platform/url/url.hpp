// URLs as the WHATWG URL Standard parses and serializes them: special and non-special schemes,
// domain hosts through IDNA, IPv4 in all its number forms, IPv6, opaque hosts and paths, relative
// references resolved against a base, and origins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramil::url {

class Url {
  public:
    // The parts of the record, as the standard names them.
    const std::string& scheme() const { return scheme_; } // "http", without ':'
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    bool has_host() const { return host_.has_value(); }
    bool has_opaque_path() const { return opaque_path_; }
    std::optional<std::uint16_t> port_number() const { return port_; }
    bool is_special() const;

    // The serialization and the getters of the URL API: "http:", "example.com:81", "/a/b", "?q",
    // "#f"; empty text where the API gives the empty text.
    std::string href() const;
    std::string protocol() const;
    std::string host() const;     // hostname, then ":port" when there is a port
    std::string hostname() const; // the serialized host; "" when null
    std::string port() const;     // "" or the decimal port
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;
    // The ASCII serialization of the origin: "http://example.com:81", or "null" when opaque.
    std::string origin() const;

    // Changes used by callers that normalize an address.
    void set_path_to_root(); // path "/" (special URLs) or the empty path
    void clear_query() { query_.reset(); }
    void clear_fragment() { fragment_.reset(); }

    friend bool operator==(const Url&, const Url&) = default;

  private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_; // serialized form
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
    std::vector<std::string> path_; // one element holding the whole path when opaque
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The basic URL parser: `input` is UTF-8 (invalid sequences are read as U+FFFD); with a base, a
// relative reference is resolved against it. Nothing when the input is not a valid URL.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> parse(std::string_view input, std::string_view base);

// The default port of a special scheme: 80 for http and ws, 443 for https and wss, 21 for ftp.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// What two addresses share when they are of one origin, as the window's policy compares them:
// the scheme, the serialized host, and the port or the scheme's default (-1 when it has none).
struct OriginTuple {
    std::string scheme;
    std::string host;
    int port = -1;
    bool operator==(const OriginTuple&) const = default;
};

// Nothing for a URL without a host.
std::optional<OriginTuple> origin_tuple(const Url& u);

} // namespace tramil::url
