// The `tramil` scheme: the embedded boot assets, served at tramil://localhost/ with their type
// and the content security policy (with the hash sources of the bridge's page script).
#pragma once

#include "desktop/desktop.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

inline constexpr const char* ASSET_SCHEME = "tramil";
inline constexpr const char* ASSET_HOST = "localhost";

// What the scheme serves: the files by path and the policy sent with each.
struct AssetSource {
    std::function<std::optional<EmbeddedFile>(std::string_view path)> asset;
    std::string content_security_policy;
};

void register_asset_scheme(WebKitWebContext* context, AssetSource source);

} // namespace tramil::desktop::gtk
