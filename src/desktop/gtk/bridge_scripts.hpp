// The two scripts of the command bridge and the policy text that admits the first one.
//
// The page world gets `window.__TRAMIL__.invoke(command, args)`. It cannot reach the native side
// itself: it hands the call to a content script that lives in an isolated world of the top frame
// only, as a DOM event carrying JSON text. The content script adds the origin it runs in, posts
// the call to the only message handler (registered in that world alone) and hands the reply
// back as another DOM event. Frames of other origins have neither script nor handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tramil::desktop::gtk {

inline constexpr const char* BRIDGE_WORLD = "tramil-bridge";
inline constexpr const char* BRIDGE_HANDLER = "tramil";

// The page-world script (defines window.__TRAMIL__).
const std::string& page_bridge_script();
// The isolated-world content script.
const std::string& content_bridge_script();

// "'sha256-<base64>'" for the exact text of a script.
std::string script_hash_source(std::string_view script);

// `policy` with `sources` appended to its script-src directive; unchanged when it has none.
std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources);

} // namespace tramil::desktop::gtk
