/*
 * Decides whether a page's call may reach a command. admits_call first compares the origin
 * computed from the caller's address with the one reported, then is_allowed looks for a capability
 * that covers the window, the command and the address. An address without a usable origin yields
 * an empty string, which admits_call refuses.
 */
#include "desktop/command_admission.hpp"

#include "platform/url/url.hpp"

#include <algorithm>
#include <optional>

namespace tramil::desktop {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

std::string page_origin(std::string_view address) {
    std::optional<url::Url> parsed = url::parse(address);
    if (!parsed || !parsed->has_host() || parsed->hostname().empty()) {
        return {};
    }
    if (parsed->is_special()) {
        std::string origin = parsed->origin();
        // "null" is how an opaque origin is serialized; made empty, it cannot match a page that
        // reports "null".
        return origin == "null" ? std::string{} : origin;
    }
    // URL parsers following the WHATWG standard give non-special schemes an opaque origin, so the
    // tuple form is assembled here.
    std::string origin = parsed->scheme() + "://" + parsed->hostname();
    if (parsed->port_number()) {
        origin += ":" + std::to_string(*parsed->port_number());
    }
    return origin;
}

bool url_pattern_matches(std::string_view pattern, std::string_view text) {
    // On a mismatch the last '*' takes one more character; earlier stars never need to be
    // revisited.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Pattern "*ab" on "aab": the star first takes nothing, 'b' fails against the second
            // 'a', the star then takes one character and "ab" matches the rest.
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the text match an empty run.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool is_allowed(std::span<const Capability> capabilities, std::string_view window_label,
                std::string_view page_url, std::string_view command) {
    std::optional<url::Url> parsed = url::parse(page_url);
    if (!parsed) {
        return false;
    }
    // Patterns see the serialized form, in which the parser has already normalized such things as
    // host case and default ports.
    const std::string href = parsed->href();
    return std::any_of(capabilities.begin(), capabilities.end(), [&](const Capability& capability) {
        // One capability must satisfy all three conditions; grants from different ones do not
        // combine.
        return contains(capability.windows, window_label) &&
               contains(capability.allowed, command) &&
               std::any_of(
                   capability.url_patterns.begin(), capability.url_patterns.end(),
                   [&](const std::string& pattern) { return url_pattern_matches(pattern, href); });
    });
}

bool admits_call(std::span<const Capability> capabilities, std::string_view window_label,
                 std::string_view caller_url, std::string_view reported_origin,
                 std::string_view command) {
    std::string origin = page_origin(caller_url);
    // The emptiness test is needed because two empty origins would compare equal.
    return !origin.empty() && origin == reported_origin &&
           is_allowed(capabilities, window_label, caller_url, command);
}

} // namespace tramil::desktop
