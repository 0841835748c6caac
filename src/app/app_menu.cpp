/*
 * Builds the menu bar as plain data and turns a chosen id into an action. The ids given to
 * `MenuItem::item` in app_menu are the strings that handle_menu_event compares, so the two must
 * change together. Reloading and opening the library folder are handed to background threads,
 * which lets the handler return without waiting for them. An atomic counter tracks the reload
 * threads from just before their start until their work is over.
 */
#include "app/app_menu.hpp"

#include "app/browser.hpp"
#include "base/fault.hpp"
#include "base/identity.hpp"
#include "base/thread.hpp"
#include "boot/boot_controller.hpp"
#include "panel/installation_record.hpp"

#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

namespace tramil {
namespace {

using desktop::MenuItem;
using desktop::Shortcut;

Shortcut primary(std::string key) {
    return {.key = std::move(key), .primary = true};
}

Shortcut primary_shift(std::string key) {
    return {.key = std::move(key), .primary = true, .shift = true};
}

// Raised by the thread that asks for a reload and lowered by the reload thread itself, hence
// atomic.
std::atomic<std::size_t> reloads_running{0};

// `registry` is captured by reference, so it must outlive the reload thread. Nothing here stops
// two reloads from overlapping: two quick requests bring the counter to 2.
void start_reload(Registry& registry) {
    // Counted before the thread starts; otherwise a quick reload could subtract first and wrap the
    // unsigned counter below zero.
    reloads_running.fetch_add(1);
    if (!start_thread("tramil-reload", [&registry] {
            guarded([&] { reload_or_reopen(registry); });
            reloads_running.fetch_sub(1);
        })) {
        // No thread will run the decrement above, so the count is taken back here.
        reloads_running.fetch_sub(1);
    }
}

} // namespace

// A mnemonic is a letter of its label, not always the first: "Ocultar otros" takes "t" because "O"
// already belongs to the item above it, and "Ventana" takes "n" because "Visualización" has "V".
std::vector<MenuItem> app_menu() {
    std::string product(PRODUCT_NAME);
    // The mnemonics: unique within each menu (and among the menus of the bar).
    return {
        MenuItem::submenu(
            product,
            {MenuItem::predefined("about", "Acerca de " + product).with_mnemonic("A"),
             MenuItem::separator(),
             MenuItem::predefined("hide", "Ocultar " + product, primary("h")).with_mnemonic("O"),
             MenuItem::predefined("hide-others", "Ocultar otros").with_mnemonic("t"),
             MenuItem::predefined("show-all", "Mostrar todo").with_mnemonic("M"),
             MenuItem::separator(),
             MenuItem::item("quit", "Salir de " + product, primary("q")).with_mnemonic("S")})
            .with_mnemonic("T"),
        MenuItem::submenu("Archivo",
                          {MenuItem::item("library", "Abrir carpeta Canales", primary_shift("o"))
                               .with_mnemonic("A"),
                           MenuItem::separator(),
                           MenuItem::predefined("close-window", "Cerrar ventana", primary("w"))
                               .with_mnemonic("C")})
            .with_mnemonic("A"),
        MenuItem::submenu(
            "Edición",
            {MenuItem::predefined("undo", "Deshacer").with_mnemonic("D"),
             MenuItem::predefined("redo", "Rehacer").with_mnemonic("R"), MenuItem::separator(),
             MenuItem::predefined("cut", "Cortar").with_mnemonic("t"),
             MenuItem::predefined("copy", "Copiar").with_mnemonic("C"),
             MenuItem::predefined("paste", "Pegar").with_mnemonic("P"),
             MenuItem::predefined("select-all", "Seleccionar todo").with_mnemonic("S")})
            .with_mnemonic("E"),
        MenuItem::submenu(
            "Visualización",
            {MenuItem::item("reload", "Recargar", primary("r")).with_mnemonic("R"),
             MenuItem::separator(),
             MenuItem::predefined("fullscreen", "Pantalla completa", Shortcut{.key = "F11"})
                 .with_mnemonic("P")})
            .with_mnemonic("V"),
        MenuItem::submenu(
            "Ventana",
            {MenuItem::predefined("minimize", "Minimizar", primary("m")).with_mnemonic("M"),
             MenuItem::predefined("zoom", "Zoom").with_mnemonic("Z"), MenuItem::separator(),
             MenuItem::item("open", "Panel", primary("1")).with_mnemonic("P")})
            .with_mnemonic("n"),
    };
}

void handle_menu_event(Registry& registry, const std::string& id) {
    if (id == "open" || id == "tray-open") {
        show_main_window(registry.backend());
    } else if (id == "quit" || id == "tray-quit") {
        registry.backend().exit(0);
    } else if (id == "reload") {
        start_reload(registry);
    } else if (id == "library" || id == "tray-library") {
        open_library_folder();
    }
}

void open_library_folder() {
    std::optional<std::string> root = library_root();
    if (!root) {
        return;
    }
    std::error_code ec;
    // With `ec` a file system error gives false instead of an exception, so an unreadable path is
    // skipped like a missing one.
    if (std::filesystem::is_directory(*root, ec)) {
        open_folder(*root);
    }
}

std::size_t reload_threads_running() {
    return reloads_running.load();
}

} // namespace tramil
