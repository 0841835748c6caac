/*
 * Describes the tray's fixed menu and, once the app has created it, looks up the summary and
 * version items by id and puts their handles in the holders registered with the application.
 * Description and lookup share the same id constants, which is what makes the lookup find them.
 */
#include "lib/tray_menu.hpp"

#include "lib/fault.hpp"
#include "lib/identity.hpp"

namespace tramil {
namespace {

using shell::MenuItem;

MenuItem item(std::string_view id, std::string label, bool enabled) {
    return {.kind = MenuItem::Kind::Item,
            .id = std::string(id),
            .label = std::move(label),
            .enabled = enabled,
            .accelerator = {},
            .children = {}};
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

std::shared_ptr<shell::MenuItemHandle> required_item(shell::App& app, std::string_view id) {
    std::shared_ptr<shell::MenuItemHandle> handle = app.menu_item(std::string(id));
    if (!handle) {
        raise_fault("the tray has no item " + std::string(id));
    }
    return handle;
}

} // namespace

std::string tray_version_start() {
    return "Versión de la app: " + std::string(VERSION);
}

shell::TrayOptions tray_options() {
    shell::TrayOptions options;
    options.id = std::string(TRAY_ID);
    options.tooltip = std::string(PRODUCT_NAME);
    // The summary and version rows are disabled: they only show text and cannot be chosen.
    options.items = {
        item("tray-open", "Abrir el panel", true),
        separator(),
        item(TRAY_SUMMARY_ID, std::string(TRAY_SUMMARY_START), false),
        item(TRAY_VERSION_ID, tray_version_start(), false),
        separator(),
        item("tray-library", "Abrir carpeta Canales", true),
        separator(),
        item("tray-quit", "Salir de " + std::string(PRODUCT_NAME), true),
    };
    return options;
}

void create_tray(Application& application) {
    TrayLine* line = application.tray_line();
    TrayVersion* version = application.tray_version();
    // Both holders are checked before the tray is created, so a missing registration is reported
    // before there is a tray whose lines nobody could update.
    if (line == nullptr || version == nullptr) {
        raise_fault("the tray items are not registered");
    }
    shell::App& app = application.app();
    app.create_tray(tray_options());
    line->fill(required_item(app, TRAY_SUMMARY_ID));
    version->fill(required_item(app, TRAY_VERSION_ID));
}

} // namespace tramil
