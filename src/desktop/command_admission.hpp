// Which page may call which command: the rule that the command bridge applies to every call,
// over the capabilities the application was configured with.
#pragma once

#include "desktop/desktop.hpp"

#include <span>
#include <string>
#include <string_view>

namespace tramil::desktop {

// The origin of a page address in the form the page itself reads from location.origin:
// "http://localhost:3460" for a web address; "tramil://localhost" for the asset scheme (the web
// engine gives a scheme with a host a tuple origin); nothing (empty) when the address has no
// host or cannot be parsed, which never matches any reported origin.
std::string page_origin(std::string_view address);

// Glob match of a whole text: '*' stands for any run of characters, '/' included; every other
// character stands for itself.
bool url_pattern_matches(std::string_view pattern, std::string_view text);

// True when some capability covers `window_label` and the page at `page_url` and allows
// `command`. The page URL is parsed and its serialization matched against the patterns; a URL
// that does not parse matches nothing.
bool is_allowed(std::span<const Capability> capabilities, std::string_view window_label,
                std::string_view page_url, std::string_view command);

// Whether a call may reach its command: the origin the page's bridge reported must be the origin
// of the page the window shows (`caller_url`), and a capability must allow the command there.
bool admits_call(std::span<const Capability> capabilities, std::string_view window_label,
                 std::string_view caller_url, std::string_view reported_origin,
                 std::string_view command);

} // namespace tramil::desktop
