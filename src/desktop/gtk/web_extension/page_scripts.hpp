// Scripts the web view has evaluated in its page: it sends an "evaluate" user message with the
// script's text, and the module runs it in the main world of the page's main frame, where it
// finds the completion value, and replies with "(bs)": true and the value as JSON text ("null"
// when it has none), or false and what the script threw. The value never leaves this process
// as anything but text, so the web view's process needs no JavaScript engine of its own.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace tramil::web_extension {

// Answers the page's "evaluate" messages from now on.
void answer_page_scripts(WebKitWebPage* page);

// Tells where the page's main world now is: `frame`, the main frame, whose window object has
// just been cleared for a new document.
void main_frame_cleared(WebKitWebPage* page, WebKitFrame* frame);

} // namespace tramil::web_extension
