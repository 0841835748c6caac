// The web context of the application's windows. WebKit keeps its data (local storage, cookies,
// HSTS) and its caches under folders named after the application identifier,
// $XDG_DATA_HOME/<id> and $XDG_CACHE_HOME/<id>, not after the executable.
#pragma once

#include "desktop/gtk/gobject_ref.hpp"

#include <string>
#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

// With `keep_data` false, the web engine keeps nothing on disk (an ephemeral session).
GObjectRef<WebKitWebContext> new_web_context(const std::string& application_id,
                                             bool keep_data = true);

} // namespace tramil::desktop::gtk
