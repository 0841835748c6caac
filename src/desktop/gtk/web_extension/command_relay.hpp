// The web engine's half of the command bridge. In the script world of the main frame that the
// module owns, it listens for the calls that the page's bridge script hands over as DOM events,
// sends each to the web view as a "command" user message (the origin the frame runs in and the
// call's JSON text) and hands the view's reply back to the page as another DOM event. Frames
// other than the main one get no listener, so their calls reach nothing.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace tramil::web_extension {

// Installs the listener in `context`, the module's world of the main frame of `page`.
void install_command_relay(JSCContext* context, WebKitWebPage* page);

} // namespace tramil::web_extension
