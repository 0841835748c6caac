/*
 * Turns text into a Url record and the record back into text. parse trims the input through
 * prepare_input and leaves the grammar to Parser, which may fill the private fields as a friend;
 * the getters rebuild their text from those fields on every call. A missing host, query or
 * fragment is kept apart from an empty one, and href depends on that difference.
 */
#include "platform/url/url.hpp"

#include "platform/url/code_points.hpp"
#include "platform/url/parser.hpp"

namespace tramil::url {
namespace {

bool is_c0_control_or_space(char32_t c) {
    return c <= 0x20;
}
bool is_ascii_tab_or_newline(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D;
}

// The input as the parser reads it: code points, without leading and trailing C0 controls and
// spaces, and without any tab or newline.
std::u32string prepare_input(std::string_view input) {
    const std::u32string decoded = detail::decode_utf8(input);
    std::size_t start = 0;
    std::size_t end = decoded.size();
    while (start < end && is_c0_control_or_space(decoded[start])) {
        ++start;
    }
    while (end > start && is_c0_control_or_space(decoded[end - 1])) {
        --end;
    }
    std::u32string prepared;
    prepared.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
        if (!is_ascii_tab_or_newline(decoded[i])) {
            prepared += decoded[i];
        }
    }
    return prepared;
}

} // namespace

bool Url::is_special() const {
    return scheme_ == "ftp" || scheme_ == "file" || scheme_ == "http" || scheme_ == "https" ||
           scheme_ == "ws" || scheme_ == "wss";
}

std::string Url::href() const {
    std::string out = scheme_ + ":";
    // An empty host still gets its "//"; only a missing one leaves it out, and then neither
    // credentials nor port are written.
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out += ":" + password_;
            }
            out += "@";
        }
        out += host();
    } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
        // Keeps a path starting with "//" from reading back as an authority.
        out += "/.";
    }
    out += pathname();
    // A present but empty query keeps its "?" here, while search() gives "" for it; fragment_ and
    // hash() differ in the same way.
    if (query_) {
        out += "?" + *query_;
    }
    if (fragment_) {
        out += "#" + *fragment_;
    }
    return out;
}

std::string Url::protocol() const {
    return scheme_ + ":";
}

std::string Url::host() const {
    if (!host_) {
        return std::string();
    }
    if (!port_) {
        return *host_;
    }
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_.value_or(std::string());
}

std::string Url::port() const {
    return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::pathname() const {
    if (opaque_path_) {
        // An opaque path gets no slash added. Otherwise each segment brings its own, so one empty
        // segment gives "/" and an empty list gives "".
        return path_.empty() ? std::string() : path_[0];
    }
    std::string out;
    for (const std::string& segment : path_) {
        out += "/" + segment;
    }
    return out;
}

std::string Url::search() const {
    return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
    return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        const auto inner = parse(pathname());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
        scheme_ == "wss") {
        return scheme_ + "://" + host();
    }
    return "null";
}

void Url::set_path_to_root() {
    if (is_special()) {
        opaque_path_ = false;
        path_.assign(1, std::string());
    } else if (opaque_path_) {
        // opaque_path_ stays set, so pathname() returns this one empty element and not "/".
        path_.assign(1, std::string());
    } else {
        path_.clear();
    }
}

std::optional<Url> parse(std::string_view input, const Url* base) {
    return Parser(prepare_input(input), base).run();
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
    const auto parsed_base = parse(base);
    // The base has to parse on its own, even when input is absolute and would not need it.
    if (!parsed_base) {
        return std::nullopt;
    }
    return parse(input, &*parsed_base);
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

std::optional<OriginTuple> origin_tuple(const Url& u) {
    if (!u.has_host()) {
        return std::nullopt;
    }
    // Filling in the default makes a written and an omitted port compare equal: http without a
    // port gives 80. The -1 lies outside the 16-bit range and cannot equal a real port.
    std::optional<std::uint16_t> port =
        u.port_number() ? u.port_number() : default_port(u.scheme());
    return OriginTuple{u.scheme(), u.hostname(), port ? static_cast<int>(*port) : -1};
}

} // namespace tramil::url
