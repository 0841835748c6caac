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

std::atomic<std::size_t> reloads_running{0};

void start_reload(Application& application) {
    reloads_running.fetch_add(1);
    if (!start_thread("tramil-reload", [&application] {
            guarded([&] { reload_or_reopen(application); });
            reloads_running.fetch_sub(1);
        })) {
        reloads_running.fetch_sub(1);
    }
}

} // namespace

std::vector<MenuItem> app_menu() {
    std::string product(PRODUCT_NAME);
    return {
        MenuItem::submenu(
            product, {MenuItem::predefined("about", "Acerca de " + product), MenuItem::separator(),
                      MenuItem::predefined("hide", "Ocultar " + product, "<Primary>h"),
                      MenuItem::predefined("hide-others", "Ocultar otros"),
                      MenuItem::predefined("show-all", "Mostrar todo"), MenuItem::separator(),
                      MenuItem::item("quit", "Salir de " + product, "<Primary>q")}),
        MenuItem::submenu("Archivo",
                          {MenuItem::item("library", "Abrir carpeta Canales", "<Primary><Shift>o"),
                           MenuItem::separator(),
                           MenuItem::predefined("close-window", "Cerrar ventana", "<Primary>w")}),
        MenuItem::submenu("Edición", {MenuItem::predefined("undo", "Deshacer"),
                                      MenuItem::predefined("redo", "Rehacer"),
                                      MenuItem::separator(), MenuItem::predefined("cut", "Cortar"),
                                      MenuItem::predefined("copy", "Copiar"),
                                      MenuItem::predefined("paste", "Pegar"),
                                      MenuItem::predefined("select-all", "Seleccionar todo")}),
        MenuItem::submenu("Visualización",
                          {MenuItem::item("reload", "Recargar", "<Primary>r"),
                           MenuItem::separator(),
                           MenuItem::predefined("fullscreen", "Pantalla completa", "F11")}),
        MenuItem::submenu("Ventana", {MenuItem::predefined("minimize", "Minimizar", "<Primary>m"),
                                      MenuItem::predefined("zoom", "Zoom"), MenuItem::separator(),
                                      MenuItem::item("open", "Panel", "<Primary>1")}),
    };
}

void handle_menu_event(Application& application, const std::string& id) {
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
    if (std::filesystem::is_directory(*root, ec)) {
        open_folder(*root);
    }
}

std::size_t reload_threads_running() {
    return reloads_running.load();
}

} // namespace tramil
