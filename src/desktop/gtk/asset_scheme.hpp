// The `tramil` scheme: the embedded boot assets, served at tramil://localhost/ with their type
// and the content security policy (with the hash sources of the bridge's page script).
#pragma once

#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

inline constexpr const char* ASSET_SCHEME = "tramil";
inline constexpr const char* ASSET_HOST = "localhost";

void register_asset_scheme(WebKitWebContext* context);

} // namespace tramil::desktop::gtk
