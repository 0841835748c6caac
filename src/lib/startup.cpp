#include "lib/startup.hpp"

#include "boot/boot_controller.hpp"
#include "boot/boot_status.hpp"
#include "boot/panel_address.hpp"
#include "lib/build_config.hpp"
#include "lib/fault.hpp"
#include "lib/identity.hpp"
#include "lib/main_window.hpp"
#include "lib/shell_state.hpp"
#include "log/log.hpp"

#include <cstdlib>
#include <exception>
#include <source_location>
#include <unistd.h>

namespace tramil {
namespace {

std::optional<std::string_view> home_env() {
    const char* home = std::getenv("HOME");
    return home ? std::optional<std::string_view>(home) : std::nullopt;
}

std::optional<std::string> executable_path() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::nullopt;
    }
    return exe.string();
}

// A fault on the main thread outside the event loop. The hook describes the fault only while
// it is being handled, so it is raised and caught here and the process ends from the handler.
void on_second_instance(shell::App& app) {
    log::log_line("segunda apertura: se muestra la ventana que ya había");
    show_main_window(app);
}

void on_reopen(shell::App& app) {
    shell::Window* window = app.window("main");
    if (window == nullptr || !window->is_visible()) {
        show_main_window(app);
    }
}

} // namespace

std::string shown_executable_path(std::string_view executable,
                                  std::optional<std::string_view> home) {
    if (home && !home->empty() && executable.starts_with(*home)) {
        return "~" + std::string(executable.substr(home->size()));
    }
    return std::string(executable);
}

std::string start_line(pid_t pid, std::optional<std::string_view> executable,
                       std::optional<std::string_view> home) {
    std::string line = "arranca " + std::string(PRODUCT_NAME) + " " + std::string(VERSION) +
                       " (pid " + std::to_string(pid) + ") desde ";
    if (executable) {
        line += shown_executable_path(*executable, home);
    }
    return line;
}

std::filesystem::path support_folder(std::optional<std::string_view> home) {
    return std::filesystem::path(home.value_or("")) / "Library" / "Application Support" /
           APPLICATION_ID;
}

shell::AppConfig make_app_config(Application& application) {
    shell::AppConfig config;
    config.application_id = std::string(APPLICATION_ID);
    config.product_name = std::string(PRODUCT_NAME);
    config.version = std::string(VERSION);
    config.support_folder = support_folder(home_env()).string();
    config.commands = boot_commands(application);
    // show_in_finder, open_agent and open_login join the table with their features.
    config.capabilities = build_config::capabilities();
    // The application menu and the menu-event handler (menu bar and tray items) are added with
    // the menus.
    config.setup = [&application](shell::App& app) { setup(application, app); };
    config.on_second_instance = on_second_instance;
    config.on_reopen = on_reopen;
    return config;
}

void setup(Application& application, shell::App& app) {
    application.attach(app);

    // S1, S2: where the panel is, and the boot page.
    ResolvedPanel panel = resolve_panel_address_from_env();
    url::Url boot_page = boot_page_url();

    // S3: the shared state, in phase waiting; its first phase line goes to the log.
    auto shell =
        std::make_unique<Shell>(std::move(boot_page), std::move(panel.address), panel.is_default);
    set_phase(*shell, BootPhase::Waiting);
    application.register_shell(std::move(shell));

    // S4: the tray item holders, empty until the tray is built.
    application.register_tray_items();

    // S5: the tray menu and icon, filling TrayLine and TrayVersion: built here when the tray
    // lands.

    // S6: the main window on the boot page.
    create_main_window(app, *application.shell());

    // S7: the first open attempt; it goes on on a worker thread of its own.
    open_panel(application);

    // S8: the watchdog thread: started here when the watchdog lands.
    // S9: the agent rehearsal, when TRAMIL_AGENT_PRUEBA and TRAMIL_AGENT_DRYRUN ask for it:
    //     started here with the agent command.
    // S10: the status poller thread: started here when the poller lands.
}

int start(AppFactory make_app) {
    log::open();
    std::optional<std::string> executable = executable_path();
    log::log_line(start_line(::getpid(), executable, home_env()));
    install_fault_hook();

    // Never destroyed: the handlers and the detached background threads reach the shared state
    // through it until the process ends.
    static Application& application = *new Application;
    std::unique_ptr<shell::App> app;
    try {
        app = make_app(make_app_config(application));
    } catch (const std::exception& error) {
        fatal_fault(std::string("no se pudo arrancar Tramil: ") + error.what());
    }
    if (!app) {
        fatal_fault("no se pudo arrancar Tramil");
    }
    // Like the registry, the layer's application lives until the process ends: detached
    // background threads may still post to it after the loop has returned.
    static shell::App* running = nullptr;
    running = app.release();
    application.attach(*running);
    return running->run();
}

} // namespace tramil
