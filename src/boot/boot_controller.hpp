// Open attempts: each one sends the window to the boot page, probes the panel on a worker thread
// (asking launchd to start it when needed, at most once per error series; the first attempt
// takes the early probe's answer instead of probing again) and sends the window to the panel
// once it answers. Every attempt
// carries a number; a newer attempt makes every older one harmless.
#pragma once

#include "desktop/desktop.hpp"

namespace tramil {

class Registry;

// Starts a new open attempt and returns at once. Any thread.
void open_panel(Registry& registry);

// The main window, only while it shows a page of the panel's origin. Main thread.
desktop::Window* panel_window(Registry& registry);

// The window menu's "Recargar": reloads the panel page when the window shows the panel and the
// panel answers, else starts a new open attempt. Blocking (it probes); runs on a thread of its own.
void reload_or_reopen(Registry& registry);

} // namespace tramil
