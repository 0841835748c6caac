// Our parser against Node's built-in URL on generated inputs: failure versus success and every
// field must agree, apart from the documented places where Node's URL lags the standard.
#include "platform/process/process.hpp"
#include "platform/url/idna.hpp"
#include "platform/url/punycode.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "url_input_generator.hpp"
#include "url_test_cases.hpp"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sstream>

namespace tramil::url::testing {
namespace {

constexpr const char* node_path = "/usr/bin/node";
constexpr std::size_t composed_count = 3000;
constexpr std::size_t mutation_count = 1500;
// With a fixed seed and an unchanged WPT list, case i is the same input in each run of one build,
// so the index in a failure report is enough to find a case again.
constexpr std::uint64_t seed = 20240611;

using tramil::testing::read_file;

// Writes two lowercase digits per byte, high half first, so "\xc3" becomes "c3". The inputs can
// hold invalid UTF-8, on which nlohmann's dump() throws, so they travel to Node as plain ASCII.
// The loop variable is unsigned because a negative char shifted right would index before the
// table.
std::string to_hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

// Makes arbitrary bytes fit on one line of a report. The backslash is escaped as well ("\x5c"), so
// an escape in the output can't be confused with the same characters in the input.
std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

// One generator serves both loops, so changing composed_count or the draws in composed() also
// changes each mutation that follows. With an empty `wpt` the second loop adds nothing, and the
// size check in the test then fails.
std::vector<GeneratedCase> generate_cases(const std::vector<UrlCase>& wpt) {
    UrlInputGenerator generator(seed);
    std::vector<GeneratedCase> cases;
    for (std::size_t i = 0; i < composed_count; ++i) {
        cases.push_back(generator.composed());
    }
    for (std::size_t i = 0; i < mutation_count && !wpt.empty(); ++i) {
        // 7919 is prime, so unless the list size is a multiple of it, the stride reaches each
        // source once before repeating, while neighbouring cases come from distant entries. With
        // 800 entries, i = 0, 1, 2 picks 0, 719, 638.
        const UrlCase& source = wpt[(i * 7919) % wpt.size()];
        cases.push_back(generator.mutated(source.input, source.base));
    }
    return cases;
}

// Node 20's URL (Ada 2.9) does not apply the bidi rule: it accepts a domain with right-to-left
// labels where some label breaks the rule ("1a.\u05D0", "a\u0627").
bool node_skips_bidi_rule(const UrlFields& node) {
    // Only Node's hostname can be examined: this runs when our parser has rejected the input and
    // has no fields to offer.
    return detail::breaks_bidi_rule(node.hostname);
}

// Node 20's URL accepts an A-label whose Punycode decodes to ASCII only ("xn--ss-"), which
// UTS #46 rejects.
bool node_accepts_ascii_a_label(const UrlFields& node) {
    std::string_view rest = node.hostname;
    // Takes one label per turn. For the last one `dot` is npos, substr() then yields the whole
    // rest, and the loop ends below without moving on.
    while (true) {
        const std::size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        if (label.size() >= 4 && label.substr(0, 4) == "xn--") {
            const auto decoded = detail::punycode_decode(label.substr(4));
            bool ascii = true;
            // A failed decode is replaced by an empty string, which leaves `ascii` true; that is
            // why the test after the loop also asks for `decoded`. For "xn--ss-" the text "ss-"
            // decodes to "ss", which is ASCII only, so the answer is true.
            for (char32_t c : decoded.value_or(std::u32string())) {
                ascii = ascii && c < 0x80;
            }
            if (decoded && ascii) {
                return true;
            }
        }
        if (dot == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(dot + 1);
    }
}

// Node 20's URL resolves a reference that has no scheme and does not start with "#" against a
// base with an opaque path when the reference holds a "#" ("a#b" against "about:blank" gives
// "about:blank/a#b"); the standard fails there.
bool has_scheme(const std::string& input) {
    std::string prepared; // as the parser reads it: trimmed, without tabs and newlines
    for (char c : input) {
        // Controls and spaces are dropped only while nothing has been kept yet; those at the end
        // don't matter here, as the scheme stands at the front. Input " ht\ntp:x" is read as
        // "http:x".
        if (c != '\t' && c != '\n' && c != '\r' &&
            (!prepared.empty() || static_cast<unsigned char>(c) > 0x20)) {
            prepared += c;
        }
    }
    if (prepared.empty() || !std::isalpha(static_cast<unsigned char>(prepared[0]))) {
        return false;
    }
    // Finds the first character that can't belong to a scheme; it must be the colon. "a+b-c.d:"
    // passes, "ht~tp:" stops at "~" and fails, and text without such a character has no scheme.
    const std::size_t end = prepared.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    return end != std::string::npos && prepared[end] == ':';
}

bool node_resolves_against_opaque_path(const GeneratedCase& c) {
    std::size_t first = 0;
    while (first < c.input.size() && static_cast<unsigned char>(c.input[first]) <= 0x20) {
        ++first; // leading C0 controls and spaces are trimmed before parsing
    }
    // `first` equals the size when the input is nothing but controls and spaces, so the bound is
    // tested again before indexing.
    if (!c.base || has_scheme(c.input) || (first < c.input.size() && c.input[first] == '#')) {
        return false;
    }
    // A base that doesn't parse has no path to look at and gives false, so such a case is not
    // excused here.
    const auto base = parse(*c.base);
    return base && base->has_opaque_path();
}

// Node 20's URL leaves the path of a URL with a host and a non-special scheme empty when a
// final ".." segment meets an empty path ("sc://h/.." gives "sc://h"); the standard appends an
// empty segment, giving "sc://h/".
bool has_double_dot_segment(const std::string& input) {
    std::string lower;
    for (char c : input) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Lowercasing first lets four spellings cover "%2E" too. A match anywhere in the text counts,
    // even in "a..b"; the caller narrows it down with its tests on our parsed URL.
    for (const char* form : {"..", ".%2e", "%2e.", "%2e%2e"}) {
        if (lower.find(form) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool node_drops_root_segment(const GeneratedCase& c, const Url& ours, const UrlFields& node) {
    if (ours.is_special() || !ours.has_host() || ours.has_opaque_path() || ours.pathname() != "/" ||
        !has_double_dot_segment(c.input)) {
        return false;
    }
    Url without_root = ours;
    without_root.set_path_to_root(); // non-special: the empty path
    const UrlFields expected = fields_of(without_root);
    return node.href == expected.href && node.pathname == expected.pathname &&
           node.host == expected.host && node.search == expected.search &&
           node.hash == expected.hash;
}

// Names the documented deviation that explains a disagreement; nothing means the case counts as a
// mismatch. The name is also the key under which the test groups its exclusions. The first rule
// that fits wins, so a case that fits several is counted once.
std::optional<std::string> known_node_deviation(const GeneratedCase& c,
                                                const std::optional<Url>& ours,
                                                const std::optional<UrlFields>& node) {
    if (ours && node) {
        if (node_drops_root_segment(c, *ours, *node)) {
            return "root segment after \"..\"";
        }
        return std::nullopt;
    }
    // At most one side has parsed at this point. Input that we accept and Node rejects is never
    // excused; the rules below cover only the opposite direction.
    if (ours || !node) {
        return std::nullopt;
    }
    if (node_skips_bidi_rule(*node)) {
        return "bidi rule";
    }
    if (node_accepts_ascii_a_label(*node)) {
        return "ASCII-only A-label";
    }
    if (node_resolves_against_opaque_path(c)) {
        return "reference against an opaque path";
    }
    return std::nullopt;
}

// Returns an empty string when all the fields agree, which the test takes as its sign to move on.
// Each differing field adds a piece such as: port: ours "8", node "".
std::string differences(const UrlFields& ours, const UrlFields& node) {
    std::string out;
    const auto field = [&](const char* name, const std::string& a, const std::string& b) {
        if (a != b) {
            out += std::string(" ") + name + ": ours \"" + printable(a) + "\", node \"" +
                   printable(b) + "\";";
        }
    };
    field("href", ours.href, node.href);
    field("origin", ours.origin, node.origin);
    field("protocol", ours.protocol, node.protocol);
    field("username", ours.username, node.username);
    field("password", ours.password, node.password);
    field("host", ours.host, node.host);
    field("hostname", ours.hostname, node.hostname);
    field("port", ours.port, node.port);
    field("pathname", ours.pathname, node.pathname);
    field("search", ours.search, node.search);
    field("hash", ours.hash, node.hash);
    return out;
}

TEST(UrlDifferential, AgreesWithNodeOnGeneratedInputs) {
    // A machine without Node skips the test instead of failing it, since there is nothing to
    // compare with.
    if (!std::filesystem::exists(node_path)) {
        GTEST_SKIP() << "Node is not installed at " << node_path
                     << "; the differential URL test needs it as its oracle";
    }
    const WptUrlData wpt = load_wpt_url_data(wpt_url_data_file(), 1);
    ASSERT_TRUE(wpt.error.empty()) << wpt.error;
    const std::vector<GeneratedCase> cases = generate_cases(wpt.cases);
    ASSERT_EQ(cases.size(), composed_count + mutation_count);

    tramil::testing::TempDir dir;
    nlohmann::json request = nlohmann::json::array();
    for (const GeneratedCase& c : cases) {
        // A missing base is sent as JSON null, which stays distinct from an empty base, sent as
        // "".
        request.push_back({{"input", to_hex(c.input)},
                           {"base", c.base ? nlohmann::json(to_hex(*c.base)) : nlohmann::json()}});
    }
    {
        // The enclosing block destroys the stream, which flushes and closes in.json before the
        // child process is started.
        std::ofstream file(dir / "in.json", std::ios::binary);
        file << request.dump();
        ASSERT_TRUE(file.good());
    }

    const std::string oracle = TRAMIL_SOURCE_DIR "/tests/unit/platform/url_oracle.mjs";
    process::SpawnOptions options;
    options.stdout_mode = process::Stream::Null;
    options.new_session = true;
    std::string error;
    auto child =
        process::spawn({node_path, oracle, (dir / "in.json").string(), (dir / "out.json").string()},
                       options, &error);
    ASSERT_TRUE(child) << "cannot start node: " << error;
    auto ended = child->wait_for(std::chrono::seconds(120));
    if (!ended) {
        // FAIL() returns from the test, so the child has to be killed and waited for before it.
        child->kill_group();
        child->wait();
        FAIL() << "node did not finish within 120 s";
    }
    ASSERT_TRUE(ended->success()) << ended->describe("node");

    const auto answers = nlohmann::json::parse(read_file(dir / "out.json"));
    // Answers carry no identifier and are matched to cases by index, so a different count would
    // make the comparison below meaningless.
    ASSERT_EQ(answers.size(), cases.size());

    std::size_t mismatches = 0;
    std::size_t excluded = 0;
    std::map<std::string, std::pair<std::size_t, std::string>> exclusions; // count, examples
    std::size_t node_failures = 0;
    std::ostringstream report;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const GeneratedCase& c = cases[i];
        const nlohmann::json& answer = answers[i];
        std::optional<UrlFields> node;
        // An answer without a "failure" key counts as a success. The fields are then read with
        // at(), which throws if one is missing, and are passed by position, so their order here
        // has to follow that of UrlFields.
        if (!answer.value("failure", false)) {
            node = UrlFields{answer.at("href"),     answer.at("origin"),   answer.at("protocol"),
                             answer.at("username"), answer.at("password"), answer.at("host"),
                             answer.at("hostname"), answer.at("port"),     answer.at("pathname"),
                             answer.at("search"),   answer.at("hash")};
        } else {
            ++node_failures;
        }
        const std::optional<Url> ours = c.base ? parse(c.input, *c.base) : parse(c.input);
        // Stays empty when the fields agree and also when both sides fail, so a shared failure
        // counts as agreement.
        std::string difference;
        if (ours && node) {
            difference = differences(fields_of(*ours), *node);
        } else if (ours) {
            difference = " ours \"" + printable(ours->href()) + "\", node fails;";
        } else if (node) {
            difference = " ours fails, node \"" + printable(node->href) + "\";";
        }
        if (difference.empty()) {
            continue;
        }
        const std::string description = "case " + std::to_string(i) + " input \"" +
                                        printable(c.input) + "\" base " +
                                        (c.base ? "\"" + printable(*c.base) + "\"" : "null");
        if (const auto reason = known_node_deviation(c, ours, node)) {
            ++excluded;
            auto& [count, examples] = exclusions[*reason];
            // Each exclusion is counted, but only the first two per reason are kept as examples.
            if (++count <= 2) {
                examples += "    " + description + ":" + difference + "\n";
            }
            continue;
        }
        // The count goes on past 60 while the report stops growing, so a broad breakage still
        // gives a readable message.
        if (++mismatches <= 60) {
            report << description << ":" << difference << "\n";
        }
    }
    // Printed on success as well, so that a growing number of exclusions can be noticed even
    // though it doesn't fail the test.
    std::cout << cases.size() << " cases, " << node_failures << " failures in node, " << excluded
              << " excluded, " << mismatches << " mismatches\n";
    for (const auto& [reason, entry] : exclusions) {
        std::cout << "  excluded (" << reason << "): " << entry.first << ", such as\n"
                  << entry.second;
    }
    EXPECT_EQ(mismatches, 0u) << report.str();
}

} // namespace
} // namespace tramil::url::testing
