// What the web engine may do on a page's behalf beside the navigations the guard decides: the
// connections it would open before any navigation is decided, or without one.
#pragma once

#include <webkit2/webkit2.h>

namespace tramil::desktop::gtk {

// Turns off preconnections and DNS prefetching: the connection the engine opens to a clicked
// link's host before the navigation policy runs (TCP, and TLS for https), `<link rel=preconnect>`,
// those of early hints, and `<link rel=dns-prefetch>`. (`<a ping>`, whose POST leaves on the click
// whatever the navigation's fate, is cancelled by the web-process module.) Scripts may open windows
// without a click: the new-window policy answers each request (the browser, or a refusal with its
// line) where pop-up blocking would drop it without a word.
void close_side_doors(WebKitSettings* settings);

} // namespace tramil::desktop::gtk
