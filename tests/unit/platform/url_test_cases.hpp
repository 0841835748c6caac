// Shared pieces of the URL tests: URL test records as the web-platform-tests file writes them, and
// the comparison of a parse result against one.
#pragma once

#include "platform/url/url.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tramil::url {

// Test failures show a URL by its serialization.
inline void PrintTo(const Url& url, std::ostream* out) {
    *out << '"' << url.href() << '"';
}

} // namespace tramil::url

namespace tramil::url::testing {

struct UrlFields {
    std::string href, origin, protocol, username, password, host, hostname, port, pathname, search,
        hash;
};

inline UrlFields fields_of(const Url& url) {
    return {url.href(),     url.origin(), url.protocol(), url.username(),
            url.password(), url.host(),   url.hostname(), url.port(),
            url.pathname(), url.search(), url.hash()};
}

// One input with its base and the expected outcome: nothing when parsing must fail.
struct UrlCase {
    std::size_t index = 0;
    std::string input;
    std::optional<std::string> base;
    std::optional<UrlFields> expected;
    bool has_origin = true; // the record gives an origin to compare
};

inline void PrintTo(const UrlCase& test_case, std::ostream* out) {
    *out << "#" << test_case.index << " \"" << test_case.input << "\"";
}

// JSON text with each lone surrogate escape ("\uD800" without its pair) replaced by "\uFFFD",
// as a JavaScript string with one is read into a URL.
std::string replace_lone_surrogate_escapes(const std::string& json);

// The cases of a JSON list like the web-platform-tests file; string entries are skipped.
std::vector<UrlCase> read_url_cases(const std::string& json_text);

// The web-platform-tests URL data carried in the repository's tests/data.
std::filesystem::path wpt_url_data_file();

// The cases of `file`, or why they cannot be used: a file that cannot be read, that is not a
// JSON list of cases (a truncated copy) or that holds fewer than `minimum_cases`. The error
// names the file.
struct WptUrlData {
    std::vector<UrlCase> cases;
    std::string error;
};
WptUrlData load_wpt_url_data(const std::filesystem::path& file, std::size_t minimum_cases);

// Parses the case (input against its base); "" when the outcome matches, else what differs.
std::string compare_with_parse(const UrlCase& test_case);

} // namespace tramil::url::testing
