// The tray icon's menu: two items that show the window and the library folder, two information
// lines that other parts of the application keep current, and "Salir de Tramil".
#pragma once

#include "desktop/desktop.hpp"
#include "shared/registry.hpp"

#include <string>

namespace tramil {

inline constexpr std::string_view TRAY_ID = "tramil";
inline constexpr std::string_view TRAY_SUMMARY_ID = "tray-summary";
inline constexpr std::string_view TRAY_VERSION_ID = "tray-version";

// The summary line until the first poll.
inline constexpr std::string_view TRAY_SUMMARY_START = "Comprobando el panel…";

// "Versión de la app: 0.1.34".
std::string tray_version_start();

// The icon's identifier and tooltip and the eight items, top to bottom.
desktop::TrayOptions tray_options();

// Builds the tray, then puts the summary item into TrayLine and the version item into
// TrayVersion (both must be registered). A missing item is an internal fault. Main thread.
void create_tray(Registry& registry);

} // namespace tramil
