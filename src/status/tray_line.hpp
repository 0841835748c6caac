// The one writer of the tray's summary item.
#pragma once

#include <string>

namespace tramil {

class Registry;

// Sets the summary item to `text` on the main thread, every time it is called; writes
// "barra de menús: {}" only when `text` differs from `last_line`, which then remembers it.
// Nothing is set while the tray has no summary item. Any thread; never waits.
void set_tray_line(Registry& registry, std::string& last_line, const std::string& text);

} // namespace tramil
