/*
 * Describes the tray menu as plain data and then has the backend build it. The two information
 * items are found again by id afterwards, and their handles go to the registry's TrayLine and
 * TrayVersion. Both must be registered before create_tray runs.
 */
#include "app/tray_menu.hpp"

#include "base/fault.hpp"
#include "base/identity.hpp"

namespace tramil {
namespace {

using desktop::MenuItem;

// Turns an absent item into a fault at the lookup, so the handle passed to fill is never null.
std::shared_ptr<desktop::MenuItemHandle> required_item(desktop::Backend& backend,
                                                       std::string_view id) {
    std::shared_ptr<desktop::MenuItemHandle> handle = backend.menu_item(std::string(id));
    if (!handle) {
        raise_fault("the tray has no item " + std::string(id));
    }
    return handle;
}

} // namespace

std::string tray_version_start() {
    return "Versión de la app: " + std::string(VERSION);
}

desktop::TrayOptions tray_options() {
    desktop::TrayOptions options;
    options.id = std::string(TRAY_ID);
    options.tooltip = std::string(PRODUCT_NAME);
    // Refers to the summary item by id, so it must match the id given to that item below.
    options.described_by = std::string(TRAY_SUMMARY_ID);
    options.items = {
        MenuItem::item("tray-open", "Abrir el panel"),
        MenuItem::separator(),
        MenuItem::disabled(std::string(TRAY_SUMMARY_ID), std::string(TRAY_SUMMARY_START)),
        MenuItem::disabled(std::string(TRAY_VERSION_ID), tray_version_start()),
        MenuItem::separator(),
        MenuItem::item("tray-library", "Abrir carpeta Canales"),
        MenuItem::separator(),
        MenuItem::item("tray-quit", "Salir de " + std::string(PRODUCT_NAME)),
    };
    return options;
}

void create_tray(Registry& registry) {
    TrayLine* line = registry.tray_line();
    TrayVersion* version = registry.tray_version();
    // Checked before the backend is asked for anything, so a missing registration raises with no
    // tray created.
    if (line == nullptr || version == nullptr) {
        raise_fault("the tray items are not registered");
    }
    desktop::Backend& backend = registry.backend();
    backend.create_tray(tray_options());
    line->fill(required_item(backend, TRAY_SUMMARY_ID));
    version->fill(required_item(backend, TRAY_VERSION_ID));
}

} // namespace tramil
