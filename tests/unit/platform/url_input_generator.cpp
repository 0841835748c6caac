/*
 * Builds pseudo-random URL texts by joining entries from fixed tables of awkward pieces, and makes
 * small random edits to texts given by the caller. The random choices all draw on next(), which
 * advances the one state held by the generator, so a result depends on the seed and on the calls
 * made before it. Adding, removing or reordering a draw or a table entry therefore changes the
 * cases that come after it. Pieces are joined without checks, as many results are meant to be
 * invalid URLs.
 */
#include "url_input_generator.hpp"

namespace tramil::url::testing {
namespace {

// Entries are picked with equal odds, so repeating one raises its share: the empty scheme is 2 of
// 21 and yields relative references.
const char* const schemes[] = {
    "http",    "https", "HTTP", "hTtPs", "ws",         "wss",        "ftp",
    "file",    "FILE",  "sc",   "data",  "javascript", "blob",       "mailto",
    "a+b-c.d", "",      "",     "1http", "ht~tp",      "nonspecial", "about",
};

// These carry their own colon. The plain "://" holds 3 of 12 places to keep enough inputs well
// formed, and the empty entry runs the scheme straight into what follows.
const char* const separators[] = {
    ":", "://", "://", "://", ":/", ":\\\\", ":///", ":\\/", ":/\\", "", ":////", "://\t/",
};

// The "@" is part of the entry, so "" means no credentials and "@" means empty ones. In "us
// er:p#@" the "#" ends the authority before the "@" is reached.
const char* const userinfos[] = {
    "",          "",        "",          "user@",      "user:pass@",
    ":@",        "u%20:p@", "@",         "a@b@",       "\xc3\xbc:\xc3\x9f@",
    "user:p:w@", "%40@",    "us er:p#@", "\x01:\x7f@", "[::1]@",
    "u\\s@",
};

// Some literals are split because a hex escape takes in all the hex digits that follow: "\xbc"
// directly before "cher" would be read as "\xbcc".
const char* const hosts[] = {
    "example.com",
    "EXAMPLE.com",
    "192.168.0.1",
    "0x7f.1",
    "0300.0250.0.1",
    "4294967295",
    "4294967296",
    "1.2.3",
    "09",
    "0x",
    "0X1.0x.0",
    "1.2.3.4.5",
    "1.2.3.",
    "1..2",
    "0xffffffff",
    "00000000000000000001",
    "[::1]",
    "[1:2::3:4]",
    "[::ffff:1.2.3.4]",
    "[1:0:0:2::3:0]",
    "[0:0:0:0:0:0:0:0]",
    "[::1.2.3]",
    "[::",
    "[1::2::3]",
    "[FFFF::A]",
    "[::0.0.0.256]",
    "m\xc3\xbcnchen.de",
    "B\xc3\xbc"
    "cher.example",
    "fa\xc3\x9f.de",
    "xn--nxasmq6b.com",
    "xn--a.com",
    "xn--ss-",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.jp",
    "\xef\xbc\xa5\xef\xbc\xb8\xef\xbc\xa1\xef\xbc\xad\xef\xbc\xb0\xef\xbc\xac\xef\xbc\xa5\xef\xbc"
    "\x8e"
    "com",
    "a\xe3\x80\x82"
    "b",
    "\xc2\xad",
    "a\xc2\xad"
    "b",
    "\xe2\x98\x83.net",
    "i\xe2\x9d\xa4.ws",
    "-\xc3\xbc.com",
    "\xc3\xbc-.com",
    "ab--\xc3\xbc.de",
    "\xd8\xa7.com",
    "a\xd8\xa7.com",
    "1a.\xd7\x90",
    "a\xe2\x80\x8c"
    "b",
    "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8c",
    "\xd8\xa8\xe2\x80\x8c\xd8\xa8",
    "%41.com",
    "%zz",
    "a%2eb",
    "host with space",
    "ho\tst",
    "a..b",
    "a.",
    ".",
    "..",
    "xn--",
    "\xe1\xba\x9e.de",
    "\xcf\x82.gr",
    "\xce\xa3.gr",
    "\xcc\x81"
    "a",
    "a\xcc\x81",
    "\xe2\x92\x88"
    "com",
    "%e2%98%83",
    "%C3%BC",
    "%ff",
    "a:b",
    "a<b",
    "a^b",
    "a|b",
    "a%b",
    "_x_",
    "x!$&'()*+,;=",
    "\xef\xbf\xbd",
    "\xef\xb7\x90",
    "localhost",
    "LOCALHOST",
    "\xc3\x9c\xc3\x9c",
    "1.0x100",
    "0.0.0.0x100",
    "foo.09",
    "foo.0x",
    "foo.1.2",
    "\xe2\x93\x90",
    "\xf0\x9f\x92\xa9",
    "\xd9\xa1"
    "a",
    "\xef\xbc\x85\xef\xbc\x94\xef\xbc\x91",
};

// 65535 is the highest valid port and 65536 the first to fail. Ports 80, 443 and 21 disappear from
// the result only under the scheme whose default they are.
const char* const ports[] = {
    "",       "",       "",   ":",      ":80", ":443",         ":21", ":8080",
    ":65535", ":65536", ":0", ":00080", ":1a", ":99999999999", ": 1", ":-1",
};

// Holds the encoded spellings of "." and "..", which count as dot segments too, and drive letters,
// which get special treatment in file URLs. An empty segment produces doubled slashes.
const char* const segments[] = {
    "",       "a",        "b",    ".",   "..",           "%2e",  "%2E%2e",
    ".%2E",   "%2e.",     "C:",   "c|",  "D:",           "%",    "%zz",
    "%41",    "\xc3\xbc", " ",    "a b", "\"<>`{}^|",    "\\",   "x\\y",
    "%5C",    "\x01",     "\x7f", "~'!", "\xe6\x97\xa5", "..\\", "\xef\xbb\xbf",
    "[]@:;=",
};

// The "?" belongs to the entry, which keeps a missing query ("") apart from an empty one ("?").
const char* const queries[] = {
    "",   "",         "?",        "?a=b", "?'\"<>", "?\xc3\xbc", "? x",
    "?%", "?%zz&%41", "?a=b&c=d", "??",   "?\\`{}", "?\x01\x7f", "?#",
};

const char* const fragments[] = {
    "", "", "#", "#f", "#\xc3\xbc", "#`<>", "# x", "##", "#%", "#\x01\x7f", "#\"'{}",
};

// Mixes bases with a hierarchical path, bases with an opaque path such as "sc:opaque", and one
// that doesn't parse at all.
const char* const bases[] = {
    "http://example.org/foo/bar",
    "https://user:pw@h.example:8080/p/q?query#frag",
    "about:blank",
    "file:///C:/dir/file",
    "file://host/share/x",
    "file:///tmp/a/b",
    "sc://host/a/b",
    "sc:opaque",
    "data:text/plain,x",
    "nonspecial:/a/b",
    "ws://w/",
    "http://[::1]/",
    "blob:https://example.com/uuid",
    "http://a/b/c/d;p?q",
    "not a url",
};

// Single characters (or byte sequences) that stress the parser, for noise and mutations.
const char* const troublemakers[] = {
    "%",
    "\\",
    "/",
    ".",
    ":",
    "@",
    "?",
    "#",
    "[",
    "]",
    "\t",
    "\n",
    "\r",
    " ",
    "\x01",
    "\x1f",
    "\x7f",
    "\xc3\xbc",
    "\xe6\x97\xa5",
    "\xff",
    "\xc3",
    "\xed\xa0\x80",
    "\xef\xbb\xbf",
    "\xf0\x9f\x92\xa9",
    "0",
    "x",
    "A",
    "-",
    "|",
    "^",
    "'",
    "\"",
    "<",
    "\xe3\x80\x82",
    "\xc2\xad",
    "%2e",
    "%00",
    "xn--",
};

} // namespace

std::uint64_t UrlInputGenerator::next() {
    // splitmix64: the same sequence on every platform.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // The multiplications are meant to overflow: unsigned arithmetic wraps modulo 2^64, which is
    // well defined.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// With 100 percent a base is certain, because chance() compares a number from 0 to 99 with it.
std::optional<std::string> UrlInputGenerator::maybe_base(unsigned percent) {
    if (!chance(percent)) {
        return std::nullopt;
    }
    return std::string(pick(bases));
}

std::string UrlInputGenerator::noise() {
    std::string out;
    // Gives 0, 1 or 2 pieces, so a call may well return an empty string.
    const std::size_t count = below(3);
    for (std::size_t i = 0; i < count; ++i) {
        // Indexes a literal of exactly five characters. The bound must match that count, as index
        // 5 would be the terminating NUL.
        out += chance(50) ? std::string(1, "\t\n \x01\x1f"[below(5)]) : pick(troublemakers);
    }
    return out;
}

std::string UrlInputGenerator::host() {
    std::string out = pick(hosts);
    if (chance(25)) {
        out = std::string(pick(hosts)) + "." + out;
    }
    if (chance(10)) {
        // The extra 1 lets the piece land at the very end. Positions count bytes, so it can also
        // split a UTF-8 sequence.
        out.insert(below(out.size() + 1), pick(troublemakers));
    }
    return out;
}

std::string UrlInputGenerator::path() {
    std::string out;
    const std::size_t count = below(5);
    for (std::size_t i = 0; i < count; ++i) {
        // A backslash separates segments like a slash in special URLs but is an ordinary path
        // character elsewhere, so both kinds of scheme need to meet it.
        out += chance(85) ? "/" : "\\";
        out += pick(segments);
    }
    return out;
}

GeneratedCase UrlInputGenerator::composed() {
    GeneratedCase result;
    std::string& in = result.input;
    if (chance(20)) {
        in += noise();
    }
    // Kept in a variable because it decides both the separator that follows and the odds of a base
    // at the end.
    const std::string scheme = pick(schemes);
    in += scheme;
    if (!scheme.empty()) {
        in += pick(separators);
    } else if (chance(50)) {
        in += chance(50) ? "//" : "/";
    }
    // One input in five has no authority, so the path directly follows the separator.
    if (chance(80)) {
        in += pick(userinfos);
        in += host();
        in += pick(ports);
    }
    in += path();
    in += pick(queries);
    in += pick(fragments);
    if (chance(20)) {
        in.insert(below(in.size() + 1), noise());
    }
    if (chance(20)) {
        in += noise();
    }
    // A reference without a scheme can't parse without a base, so it usually gets one; the
    // remaining 10 percent test that failure.
    result.base = maybe_base(scheme.empty() ? 90 : 30);
    return result;
}

GeneratedCase UrlInputGenerator::mutated(const std::string& input,
                                         const std::optional<std::string>& base) {
    GeneratedCase result{input, base};
    std::string& in = result.input;
    const std::size_t edits = 1 + below(3);
    for (std::size_t i = 0; i < edits; ++i) {
        // Drawn again for each edit, since the length changes. An empty text gives position 0,
        // where only an insertion has an effect.
        const std::size_t position = below(in.size() + 1);
        switch (below(3)) {
        case 0:
            if (chance(5)) {
                // A NUL needs the overload that takes a count and a char; as a C string it would
                // end at once and insert nothing.
                in.insert(position, 1, '\0');
            } else {
                in.insert(position, pick(troublemakers));
            }
            break;
        case 1:
            // At the end there is no byte to remove, so the edit is dropped and the text may come
            // back unchanged.
            if (position < in.size()) {
                in.erase(position, 1);
            }
            break;
        default:
            if (position < in.size()) {
                in.replace(position, 1, pick(troublemakers));
            }
            break;
        }
    }
    if (chance(10)) {
        // Replaces the given base or adds one where there was none.
        result.base = maybe_base(100);
    }
    return result;
}

} // namespace tramil::url::testing
