/*
 * Describes the application's menu as plain data and carries out the commands picked from it. The
 * ids given through `own` are the ones handle_menu_event compares with, so the two must change
 * together, while ids under `predefined:` match none of its branches. A reload runs on a detached
 * thread of its own, and a shared counter tracks how many are still going.
 */
#include "lib/app_menu.hpp"

#include "boot/boot_controller.hpp"
#include "lib/browser.hpp"
#include "lib/fault.hpp"
#include "lib/identity.hpp"
#include "lib/installation_record.hpp"

#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

namespace tramil {
namespace {

using shell::MenuItem;

// Reloads started and not yet finished. Atomic because the starting thread and the reload threads
// all change it; the threads are detached, so nobody can join them to learn when they end.
std::atomic<std::size_t> reloads_running{0};

MenuItem own(std::string id, std::string label, std::string accelerator) {
    return {.kind = MenuItem::Kind::Item,
            .id = std::move(id),
            .label = std::move(label),
            .enabled = true,
            .accelerator = std::move(accelerator),
            .children = {}};
}

// The id is made from the action, `copy` giving `predefined:copy`, which keeps it apart from plain
// ids such as `quit`.
MenuItem predefined(std::string action, std::string label) {
    return {.kind = MenuItem::Kind::Predefined,
            .id = "predefined:" + action,
            .label = std::move(label),
            .enabled = true,
            .accelerator = {},
            .children = {}};
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

MenuItem submenu(std::string label, std::vector<MenuItem> children) {
    return {.kind = MenuItem::Kind::Submenu,
            .id = {},
            .label = std::move(label),
            .enabled = true,
            .accelerator = {},
            .children = std::move(children)};
}

void start_reload(Application& application) {
    // Counted before the thread exists: if the thread counted itself, the number could still read
    // 0 just after a reload had been started.
    reloads_running.fetch_add(1);
    try {
        // The thread holds only a reference, so `application` must outlive it.
        std::thread([&application] {
            guarded([&] { reload_or_reopen(application); });
            reloads_running.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        // No thread was made, so nothing else would take this count back.
        reloads_running.fetch_sub(1);
        raise_fault("failed to spawn thread");
    }
}

} // namespace

std::vector<MenuItem> app_menu() {
    std::string product(PRODUCT_NAME);
    return {
        submenu(product,
                {predefined("about", "Acerca de " + product), separator(),
                 predefined("hide", "Ocultar " + product),
                 predefined("hide-others", "Ocultar otros"), predefined("show-all", "Mostrar todo"),
                 separator(), own("quit", "Salir de " + product, "<Primary>q")}),
        submenu("Archivo", {own("library", "Abrir carpeta Canales", "<Primary><Shift>o"),
                            separator(), predefined("close-window", "Cerrar ventana")}),
        submenu("Edición",
                {predefined("undo", "Deshacer"), predefined("redo", "Rehacer"), separator(),
                 predefined("cut", "Cortar"), predefined("copy", "Copiar"),
                 predefined("paste", "Pegar"), predefined("select-all", "Seleccionar todo")}),
        submenu("Visualización", {own("reload", "Recargar", "<Primary>r"), separator(),
                                  predefined("fullscreen", "Pantalla completa")}),
        submenu("Ventana", {predefined("minimize", "Minimizar"), predefined("zoom", "Zoom"),
                            separator(), own("open", "Panel", "<Primary>1")}),
    };
}

void handle_menu_event(Application& application, const std::string& id) {
    // The `tray-` ids share the actions of their menu counterparts; reload has no such twin. An id
    // that matches no branch is ignored.
    if (id == "open" || id == "tray-open") {
        show_main_window(application.app());
    } else if (id == "quit" || id == "tray-quit") {
        application.app().exit(0);
    } else if (id == "reload") {
        start_reload(application);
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
    // With the error code form, a path that is missing or cannot be examined counts as no
    // directory instead of throwing, and nothing is opened.
    if (std::filesystem::is_directory(*root, ec)) {
        open_folder(*root);
    }
}

// A snapshot: the number may change as soon as it has been read.
std::size_t reload_threads_running() {
    return reloads_running.load();
}

} // namespace tramil
