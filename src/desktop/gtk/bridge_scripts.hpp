// The page's script of the command bridge and the policy text that admits it.
//
// The page world gets `window.__TRAMIL__.invoke(command, args)`. It cannot reach the native side
// itself: it hands the call over as a DOM event carrying JSON text, which the web-process module
// takes in a script world of its own, in the top frame only, adding the origin it runs in, and
// relays to the native side (web_extension/command_relay.hpp); the reply comes back as another
// DOM event. Frames of other origins have neither the script nor the listener.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tramil::desktop::gtk {

// The page-world script (defines window.__TRAMIL__).
const std::string& page_bridge_script();

// "'sha256-<base64>'" for the exact text of a script.
std::string script_hash_source(std::string_view script);

// `policy` with `sources` appended to its script-src directive; unchanged when it has none.
std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources);

} // namespace tramil::desktop::gtk
