/*
 * Turns a JSON list of URL records into cases and compares what the parser makes of a case with
 * its recorded outcome. The text first goes through replace_lone_surrogate_escapes(), then
 * read_url_cases() parses it and builds the cases. load_wpt_url_data() wraps both steps and turns
 * an unreadable, malformed or short file into an error text without cases. compare_with_parse()
 * adds the differing fields to one report, which stays empty when the outcome matches.
 */
#include "url_test_cases.hpp"

#include <cctype>
#include <fstream>
#include <sstream>

namespace tramil::url::testing {
namespace {

bool is_surrogate_escape_at(const std::string& text, std::size_t i, unsigned low, unsigned high,
                            unsigned& value) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') {
        return false;
    }
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        // The cast matters because isxdigit is undefined for a negative char. Four checked digits
        // also mean that stoul below cannot throw.
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) {
            return false;
        }
    }
    value = static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
    return value >= low && value <= high;
}

// A missing field and one that is null or a number all give "", so the caller cannot tell them
// apart.
std::string text_field(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void compare_field(std::string& report, const char* name, const std::string& actual,
                   const std::string& expected) {
    if (actual != expected) {
        report +=
            std::string(" ") + name + ": got \"" + actual + "\", expected \"" + expected + "\";";
    }
}

} // namespace

std::string replace_lone_surrogate_escapes(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    std::size_t i = 0;
    while (i < json.size()) {
        if (json[i] == '\\' && i + 1 < json.size() && json[i + 1] != 'u') {
            out.append(json, i, 2); // an escape such as "\\" must not pair with what follows
            i += 2;
            continue;
        }
        unsigned value = 0;
        unsigned next = 0;
        if (is_surrogate_escape_at(json, i, 0xD800, 0xDBFF, value) &&
            is_surrogate_escape_at(json, i + 6, 0xDC00, 0xDFFF, next)) {
            out.append(json, i, 12);
            i += 12;
        } else if (is_surrogate_escape_at(json, i, 0xD800, 0xDFFF, value)) {
            out += "\\uFFFD";
            i += 6;
        } else {
            out += json[i++];
        }
    }
    return out;
}

std::vector<UrlCase> read_url_cases(const std::string& json_text) {
    const auto document = nlohmann::json::parse(replace_lone_surrogate_escapes(json_text));
    std::vector<UrlCase> cases;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const auto& entry = document[i];
        if (!entry.is_object()) {
            continue;
        }
        UrlCase test_case;
        // This is the position in the whole list, skipped strings included, so it finds the record
        // in the file.
        test_case.index = i;
        test_case.input = entry.at("input").get<std::string>();
        if (entry.contains("base") && entry.at("base").is_string()) {
            test_case.base = entry.at("base").get<std::string>();
        }
        // For a failure record expected stays empty, which compare_with_parse() reads as "must not
        // parse".
        if (!entry.value("failure", false)) {
            test_case.has_origin = entry.contains("origin");
            test_case.expected =
                UrlFields{text_field(entry, "href"),     text_field(entry, "origin"),
                          text_field(entry, "protocol"), text_field(entry, "username"),
                          text_field(entry, "password"), text_field(entry, "host"),
                          text_field(entry, "hostname"), text_field(entry, "port"),
                          text_field(entry, "pathname"), text_field(entry, "search"),
                          text_field(entry, "hash")};
        }
        cases.push_back(std::move(test_case));
    }
    return cases;
}

std::filesystem::path wpt_url_data_file() {
    return std::filesystem::path(TRAMIL_SOURCE_DIR) / "tests" / "data" / "wpt-url" /
           "urltestdata.json";
}

WptUrlData load_wpt_url_data(const std::filesystem::path& file, std::size_t minimum_cases) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {{}, "cannot read " + file.string()};
    }
    std::ostringstream text;
    text << in.rdbuf();
    WptUrlData data;
    // Catches JSON syntax errors as well as a record without "input", since at() throws then.
    try {
        data.cases = read_url_cases(text.str());
    } catch (const std::exception& error) {
        return {{}, file.string() + " is not a list of URL cases: " + error.what()};
    }
    if (data.cases.size() < minimum_cases) {
        data.error = file.string() + " holds " + std::to_string(data.cases.size()) +
                     " cases, fewer than " + std::to_string(minimum_cases) + ": is it truncated?";
        // The cases already read are dropped, so a short file gives an error and nothing to run.
        data.cases.clear();
    }
    return data;
}

std::string compare_with_parse(const UrlCase& test_case) {
    std::optional<Url> parsed;
    // A base that is an empty string still counts as a base; only an absent one selects the call
    // without it.
    if (test_case.base) {
        parsed = parse(test_case.input, *test_case.base);
    } else {
        parsed = parse(test_case.input);
    }
    if (!test_case.expected) {
        return parsed ? " parsed as \"" + parsed->href() + "\", expected failure;" : "";
    }
    if (!parsed) {
        return " failed, expected \"" + test_case.expected->href + "\";";
    }
    const UrlFields actual = fields_of(*parsed);
    const UrlFields& expected = *test_case.expected;
    std::string report;
    compare_field(report, "href", actual.href, expected.href);
    // Without an origin in the record the expected field is just the "" from text_field(), and
    // comparing it would report a false difference.
    if (test_case.has_origin) {
        compare_field(report, "origin", actual.origin, expected.origin);
    }
    compare_field(report, "protocol", actual.protocol, expected.protocol);
    compare_field(report, "username", actual.username, expected.username);
    compare_field(report, "password", actual.password, expected.password);
    compare_field(report, "host", actual.host, expected.host);
    compare_field(report, "hostname", actual.hostname, expected.hostname);
    compare_field(report, "port", actual.port, expected.port);
    compare_field(report, "pathname", actual.pathname, expected.pathname);
    compare_field(report, "search", actual.search, expected.search);
    compare_field(report, "hash", actual.hash, expected.hash);
    return report;
}

} // namespace tramil::url::testing
