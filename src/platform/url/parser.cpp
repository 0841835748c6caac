/*
 * Parses a URL, alone or against a base, by feeding one code point at a time to the handler of the
 * current state. A handler fills in the URL, collects text in a shared buffer, picks the next
 * state and may move the read position. The loop always advances by one after a handler, so
 * stepping back by one makes the next state read the same code point again. The end of input is
 * handed out as a code point of its own, which lets each state finish what it has buffered. The
 * first failing handler ends the parse with no URL.
 */
#include "platform/url/parser.hpp"

#include "platform/url/code_points.hpp"
#include "platform/url/host.hpp"
#include "platform/url/percent_encoding.hpp"

namespace tramil::url {

using namespace detail;

namespace {

// Compares in lower case only; the scheme state has already lowered the buffer it passes in.
bool is_special_scheme(std::u32string_view scheme) {
    return scheme == U"ftp" || scheme == U"file" || scheme == U"http" || scheme == U"https" ||
           scheme == U"ws" || scheme == U"wss";
}

// Accepts both spellings, "C:" and "C|", as they occur in input. The variant below is for stored
// path segments, where the path state has already turned a leading "C|" into "C:".
bool is_windows_drive_letter(std::u32string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
           text[1] == ':';
}

// Only `text` is folded, so `lower` must already be in lower case.
bool equals_ascii_ignoring_case(std::u32string_view text, std::u32string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool is_single_dot_segment(std::u32string_view segment) {
    return segment == U"." || equals_ascii_ignoring_case(segment, U"%2e");
}

// Each dot may be written plainly or as %2e in either case, which gives four patterns.
bool is_double_dot_segment(std::u32string_view segment) {
    return segment == U".." || equals_ascii_ignoring_case(segment, U".%2e") ||
           equals_ascii_ignoring_case(segment, U"%2e.") ||
           equals_ascii_ignoring_case(segment, U"%2e%2e");
}

// Turns "special" into the opposite flag that parse_host takes.
std::optional<std::string> parse_host_buffer(std::u32string_view buffer, bool special) {
    return parse_host(buffer, !special);
}

} // namespace

// Any index outside the input reads as eof, including -1, where the position can stand for a
// moment before the loop advances it.
char32_t Parser::at(std::ptrdiff_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= input_.size()) {
        return eof;
    }
    return input_[static_cast<std::size_t>(index)];
}

// The letter pair must be a whole segment: "C:/x" and a final "C|" match, "C:x" does not.
bool Parser::starts_with_windows_drive_letter(std::ptrdiff_t index) const {
    const std::size_t size = input_.size();
    if (index < 0 || static_cast<std::size_t>(index) + 2 > size) {
        return false;
    }
    const auto start = static_cast<std::size_t>(index);
    if (!is_windows_drive_letter(std::u32string_view(input_).substr(start, 2))) {
        return false;
    }
    if (start + 2 == size) {
        return true;
    }
    const char32_t third = input_[start + 2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Drops the last segment, but a file URL never loses a drive letter that is its whole path: ["C:",
// "a"] becomes ["C:"] and then stays so. An empty path is left alone.
void Parser::shorten_path() {
    if (url_.scheme_ == "file" && url_.path_.size() == 1 &&
        is_normalized_windows_drive_letter(url_.path_[0])) {
        return;
    }
    if (!url_.path_.empty()) {
        url_.path_.pop_back();
    }
}

// Needs a base. The scheme is not copied, so the caller has to set it.
void Parser::copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
}

// Good for one call per object: the result is moved out of url_, and the state, buffer and flags
// are not reset.
std::optional<Url> Parser::run() {
    while (true) {
        const char32_t c = at(pointer_);
        Step step = Step::Continue;
        switch (state_) {
        case State::SchemeStart:
            step = scheme_start(c);
            break;
        case State::Scheme:
            step = scheme(c);
            break;
        case State::NoScheme:
            step = no_scheme(c);
            break;
        case State::SpecialRelativeOrAuthority:
            if (c == '/' && remaining_starts_with('/')) {
                state_ = State::SpecialAuthorityIgnoreSlashes;
                ++pointer_;
            } else {
                state_ = State::Relative;
                --pointer_;
            }
            break;
        case State::PathOrAuthority:
            if (c == '/') {
                state_ = State::Authority;
            } else {
                state_ = State::Path;
                --pointer_;
            }
            break;
        case State::Relative:
            step = relative(c);
            break;
        case State::RelativeSlash:
            step = relative_slash(c);
            break;
        case State::SpecialAuthoritySlashes:
            // Both branches lead to the same state, so missing slashes are tolerated: "http:h"
            // reads "h" as its authority.
            state_ = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && remaining_starts_with('/')) {
                ++pointer_;
            } else {
                --pointer_;
            }
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            // Swallows any number of slashes and backslashes before the authority.
            if (c != '/' && c != '\\') {
                state_ = State::Authority;
                --pointer_;
            }
            break;
        case State::Authority:
            step = authority(c);
            break;
        case State::Host:
            step = host(c);
            break;
        case State::Port:
            step = port(c);
            break;
        case State::File:
            step = file(c);
            break;
        case State::FileSlash:
            step = file_slash(c);
            break;
        case State::FileHost:
            step = file_host(c);
            break;
        case State::PathStart:
            step = path_start(c);
            break;
        case State::Path:
            step = path(c);
            break;
        case State::OpaquePath:
            step = opaque_path(c);
            break;
        case State::Query:
            step = query(c);
            break;
        case State::Fragment:
            // Whichever state switches to Fragment has already created the fragment, so it can be
            // dereferenced here.
            if (c != eof) {
                append_percent_encoded(*url_.fragment_, c, EncodeSet::Fragment);
            }
            break;
        }
        if (step == Step::Fail) {
            return std::nullopt;
        }
        if (at(pointer_) == eof && pointer_ >= 0) {
            return std::move(url_);
        }
        ++pointer_;
    }
}

Parser::Step Parser::scheme_start(char32_t c) {
    if (is_ascii_alpha(c)) {
        buffer_ += ascii_lower(c);
        state_ = State::Scheme;
    } else {
        state_ = State::NoScheme;
        --pointer_;
    }
    return Step::Continue;
}

Parser::Step Parser::scheme(char32_t c) {
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += ascii_lower(c);
        return Step::Continue;
    }
    if (c != ':') {
        // Not a scheme after all: read the whole input again as a relative reference.
        buffer_.clear();
        state_ = State::NoScheme;
        // The loop's advance turns -1 into 0, the first code point.
        pointer_ = -1;
        return Step::Continue;
    }
    // "file" is special too, so it has to be tested before the general special branches.
    const bool special = is_special_scheme(buffer_);
    url_.scheme_ = encode_utf8(buffer_);
    buffer_.clear();
    if (url_.scheme_ == "file") {
        state_ = State::File;
    } else if (special && base_ != nullptr && base_->scheme_ == url_.scheme_) {
        state_ = State::SpecialRelativeOrAuthority;
    } else if (special) {
        state_ = State::SpecialAuthoritySlashes;
    } else if (remaining_starts_with('/')) {
        // Skips the slash that was just seen; the loop's own advance skips the colon.
        state_ = State::PathOrAuthority;
        ++pointer_;
    } else {
        url_.opaque_path_ = true;
        // An opaque path is a single string kept as the one element of path_, and opaque_path()
        // appends to path_[0], so it must exist from here on.
        url_.path_.assign(1, std::string());
        state_ = State::OpaquePath;
    }
    return Step::Continue;
}

Parser::Step Parser::no_scheme(char32_t c) {
    // A base with an opaque path can take nothing but a fragment: against "mailto:a", "#x" works
    // and "x" fails.
    if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
        return Step::Fail;
    }
    if (base_->opaque_path_ && c == '#') {
        url_.scheme_ = base_->scheme_;
        url_.path_ = base_->path_;
        url_.opaque_path_ = true;
        url_.query_ = base_->query_;
        url_.fragment_.emplace();
        state_ = State::Fragment;
    } else if (base_->scheme_ != "file") {
        state_ = State::Relative;
        --pointer_;
    } else {
        state_ = State::File;
        --pointer_;
    }
    return Step::Continue;
}

Parser::Step Parser::relative(char32_t c) {
    // Set before anything else, because is_special() looks at url_ and decides whether a backslash
    // counts as a slash. Both ways into this state make sure that there is a base.
    url_.scheme_ = base_->scheme_;
    if (c == '/' || (is_special() && c == '\\')) {
        state_ = State::RelativeSlash;
        return Step::Continue;
    }
    // What the reference leaves out comes from the base: empty input keeps path and query, "?q"
    // replaces the query, and "#f" keeps both.
    copy_authority_from_base();
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
        url_.query_.emplace();
        state_ = State::Query;
    } else if (c == '#') {
        url_.fragment_.emplace();
        state_ = State::Fragment;
    } else if (c != eof) {
        // Other text replaces the last segment and the query: "c" against a path of /a/b leaves
        // ["a"], and the path state then adds "c".
        url_.query_.reset();
        shorten_path();
        state_ = State::Path;
        --pointer_;
    }
    return Step::Continue;
}

Parser::Step Parser::relative_slash(char32_t c) {
    if (is_special() && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
        state_ = State::Authority;
    } else {
        // "/x" keeps the base's authority, but path_ is still empty at this point, so the path
        // starts afresh.
        copy_authority_from_base();
        state_ = State::Path;
        --pointer_;
    }
    return Step::Continue;
}

Parser::Step Parser::authority(char32_t c) {
    if (c == '@') {
        // Each further "@" shows that the previous one was part of the credentials. In "a@b@h" the
        // username is "a" after the first, and the second adds "%40b", giving "a%40b".
        if (at_sign_seen_) {
            buffer_.insert(0, U"%40");
        }
        at_sign_seen_ = true;
        for (char32_t code_point : buffer_) {
            // The first colon splits username from password; later ones belong to the password.
            // The flag outlives this loop, so text after a second "@" still goes to the right
            // field.
            if (code_point == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                                   code_point, EncodeSet::Userinfo);
        }
        buffer_.clear();
    } else if (c == eof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) {
            return Step::Fail;
        }
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
    } else {
        buffer_ += c;
    }
    return Step::Continue;
}

Parser::Step Parser::host(char32_t c) {
    // Inside brackets a colon belongs to the IPv6 address, so in "[::1]:80" just the last one
    // starts the port.
    if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) {
            return Step::Fail;
        }
        auto parsed = parse_host_buffer(buffer_, is_special());
        if (!parsed) {
            return Step::Fail;
        }
        url_.host_ = std::move(*parsed);
        buffer_.clear();
        state_ = State::Port;
    } else if (c == eof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
        --pointer_;
        if (is_special() && buffer_.empty()) {
            return Step::Fail;
        }
        if (buffer_.empty()) {
            url_.host_ = std::string();
        } else {
            auto parsed = parse_host_buffer(buffer_, is_special());
            if (!parsed) {
                return Step::Fail;
            }
            url_.host_ = std::move(*parsed);
        }
        buffer_.clear();
        state_ = State::PathStart;
    } else {
        if (c == '[') {
            inside_brackets_ = true;
        } else if (c == ']') {
            inside_brackets_ = false;
        }
        buffer_ += c;
    }
    return Step::Continue;
}

Parser::Step Parser::port(char32_t c) {
    if (is_ascii_digit(c)) {
        buffer_ += c;
        return Step::Continue;
    }
    if (c == eof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (char32_t digit : buffer_) {
                value = value * 10 + (digit - '0');
                // Checked after each digit, so `value` never exceeds 655359 and cannot overflow
                // however long the input is. Leading zeros do no harm: "0080" is 80.
                if (value > 65535) {
                    return Step::Fail;
                }
            }
            const auto number = static_cast<std::uint16_t>(value);
            // The scheme's default port is not stored, so a URL that spells it out equals one that
            // omits it.
            if (default_port(url_.scheme_) == number) {
                url_.port_.reset();
            } else {
                url_.port_ = number;
            }
            buffer_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
        return Step::Continue;
    }
    return Step::Fail;
}

Parser::Step Parser::file(char32_t c) {
    // Needed when the state is reached from NoScheme, where the input gave no scheme.
    url_.scheme_ = "file";
    url_.host_ = std::string();
    if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
    } else if (base_ != nullptr && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
            url_.query_.emplace();
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
        } else if (c != eof) {
            url_.query_.reset();
            // A drive letter in the input replaces the whole base path: "C|/y" against /D:/x gives
            // ["C:", "y"]. Anything else replaces the last segment.
            if (!starts_with_windows_drive_letter(pointer_)) {
                shorten_path();
            } else {
                url_.path_.clear();
            }
            state_ = State::Path;
            --pointer_;
        }
    } else {
        state_ = State::Path;
        --pointer_;
    }
    return Step::Continue;
}

Parser::Step Parser::file_slash(char32_t c) {
    if (c == '/' || c == '\\') {
        state_ = State::FileHost;
        return Step::Continue;
    }
    if (base_ != nullptr && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        // A path from the root stays on the base's drive: "/x" against /C:/a gives ["C:", "x"],
        // unless the input names a drive itself. The emptiness test must come before path_[0] is
        // read.
        if (!starts_with_windows_drive_letter(pointer_) && !base_->path_.empty() &&
            is_normalized_windows_drive_letter(base_->path_[0])) {
            url_.path_.push_back(base_->path_[0]);
        }
    }
    state_ = State::Path;
    --pointer_;
    return Step::Continue;
}

Parser::Step Parser::file_host(char32_t c) {
    if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
            // A drive letter, not a host: the path state reads it again.
            state_ = State::Path;
        } else if (buffer_.empty()) {
            url_.host_ = std::string();
            state_ = State::PathStart;
        } else {
            auto parsed = parse_host_buffer(buffer_, true);
            if (!parsed) {
                return Step::Fail;
            }
            if (*parsed == "localhost") {
                parsed->clear();
            }
            url_.host_ = std::move(*parsed);
            buffer_.clear();
            state_ = State::PathStart;
        }
    } else {
        buffer_ += c;
    }
    return Step::Continue;
}

Parser::Step Parser::path_start(char32_t c) {
    if (is_special()) {
        state_ = State::Path;
        if (c != '/' && c != '\\') {
            --pointer_;
        }
    } else if (c == '?') {
        url_.query_.emplace();
        state_ = State::Query;
    } else if (c == '#') {
        url_.fragment_.emplace();
        state_ = State::Fragment;
    } else if (c != eof) {
        state_ = State::Path;
        if (c != '/') {
            --pointer_;
        }
    }
    return Step::Continue;
}

Parser::Step Parser::path(char32_t c) {
    const bool slash = c == '/' || (is_special() && c == '\\');
    if (c == eof || slash || c == '?' || c == '#') {
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            // With no slash after them, dots still end in a directory, marked by an empty last
            // segment: /a/b/.. gives ["a", ""]. After a slash the next segment fills that place.
            if (!slash) {
                url_.path_.emplace_back();
            }
        } else if (is_single_dot_segment(buffer_)) {
            if (!slash) {
                url_.path_.emplace_back();
            }
        } else {
            // A drive letter is recognized just as the first segment of a file URL, and "C|" is
            // stored as "C:".
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.path_.push_back(encode_utf8(buffer_));
        }
        buffer_.clear();
        if (c == '?') {
            url_.query_.emplace();
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
        }
    } else {
        // Encoding happens before the dot checks, which can still recognize %2e because a "%" from
        // the input is not encoded again.
        append_percent_encoded(buffer_, c, EncodeSet::Path);
    }
    return Step::Continue;
}

Parser::Step Parser::opaque_path(char32_t c) {
    if (c == '?') {
        url_.query_.emplace();
        state_ = State::Query;
    } else if (c == '#') {
        url_.fragment_.emplace();
        state_ = State::Fragment;
    } else if (c != eof) {
        append_percent_encoded(url_.path_[0], c, EncodeSet::C0Control);
    }
    return Step::Continue;
}

Parser::Step Parser::query(char32_t c) {
    // The text is buffered and encoded in one go at its end, with a set that depends on the
    // scheme. The state that switched here created query_, so a bare "?" leaves an empty query,
    // not an absent one.
    if (c == '#' || c == eof) {
        const EncodeSet set = is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
        *url_.query_ += percent_encode(buffer_, set);
        buffer_.clear();
        if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
        }
    } else {
        buffer_ += c;
    }
    return Step::Continue;
}

} // namespace tramil::url
