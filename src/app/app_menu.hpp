// The menu bar, and the one handler of menu events shared by the menu bar and the tray.
#pragma once

#include "desktop/desktop.hpp"
#include "shared/registry.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace tramil {

// The five submenus "Tramil", "Archivo", "Edición", "Visualización" and "Ventana", in order.
// Standard actions are `Predefined` items whose id names the action (see desktop::MenuItem).
std::vector<desktop::MenuItem> app_menu();

// Dispatches a chosen item by its exact id; any other id does nothing. Main thread.
//   "open", "tray-open"       show the main window
//   "quit", "tray-quit"       end the application with code 0
//   "reload"                  reload_or_reopen on a thread of its own
//   "library", "tray-library" open the library folder, when there is one, on a thread of its own
void handle_menu_event(Registry& registry, const std::string& id);

// Opens the installation record's library folder with `open` on a background thread, when it is
// an existing folder; failures are ignored.
void open_library_folder();

// How many reload threads are still running.
std::size_t reload_threads_running();

} // namespace tramil
