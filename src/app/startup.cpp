#include "app/startup.hpp"

#include "app/app_menu.hpp"
#include "app/build_config.hpp"
#include "app/command_table.hpp"
#include "app/main_window.hpp"
#include "app/tray_menu.hpp"
#include "base/allocator.hpp"
#include "base/build_identity.hpp"
#include "base/environment.hpp"
#include "base/fatal_signals.hpp"
#include "base/fault.hpp"
#include "base/identity.hpp"
#include "base/log.hpp"
#include "boot/boot_controller.hpp"
#include "boot/early_probe.hpp"
#include "boot/page_recovery.hpp"
#include "commands/agent/agent_rehearsal.hpp"
#include "panel/panel_address.hpp"
#include "panel/panel_probe.hpp"
#include "platform/process/children.hpp"
#include "shared/boot_status.hpp"
#include "shared/registry.hpp"
#include "status/status_poller.hpp"
#include "status/version_check_cycle.hpp"
#include "watchdog/paint_watchdog.hpp"

#include <cstdlib>
#include <exception>
#include <source_location>
#include <unistd.h>

namespace tramil {
namespace {

// HOME when Tramil can keep its files there.
std::optional<std::string_view> home_env() {
    const std::optional<std::string>& home = environment().home;
    return is_usable_home(home) ? std::optional<std::string_view>(*home) : std::nullopt;
}

// A second start of the application hands over to this one, which shows its window.
void on_second_instance(desktop::Backend& backend) {
    log::log_line("segunda apertura: se muestra la ventana que ya había");
    show_main_window(backend);
}

// This start found Tramil running from another build (the package was upgraded while it ran):
// the window shown is the old one, and only quitting it lets this build run.
void on_another_build_running(desktop::Backend& backend, const std::string& running) {
    std::string which = running.empty() ? "una compilación anterior"
                                        : "la compilación " + log::bounded_value(running);
    log::log_line("segunda apertura: ya corre Tramil de " + which + " (esta es " +
                  std::string(build_identity()) +
                  "); se muestra su ventana. Para usar esta, sal de Tramil y vuelve a abrirlo");
    backend.notify("Tramil ya está abierto en otra versión",
                   "Sal de Tramil y vuelve a abrirlo para usar esta.");
}

void on_reopen(desktop::Backend& backend) {
    desktop::Window* window = backend.window(desktop::MAIN_WINDOW);
    if (window == nullptr || !window->is_visible()) {
        show_main_window(backend);
    }
}

void reap_children_of_replaced_image() {
    process::InheritedChildren inherited = process::reap_inherited_children();
    if (inherited.found == 0) {
        return;
    }
    log::log_line("procesos hijos heredados al arrancar: " + std::to_string(inherited.found) +
                  " (" + std::to_string(inherited.running) +
                  " siguen en marcha y se recogen cuando terminen)");
}

// A lost page goes back to the boot page's error view, a lost web process is replaced.
PageLoss page_loss(Registry& registry) {
    auto ends = std::make_shared<WebProcessEnds>();
    return PageLoss{
        .load_failed =
            [&registry](const std::string& url, const desktop::LoadFailure& failure) {
                recover_from_failed_load(registry, url, failure);
            },
        .web_process_ended =
            [&registry, ends](desktop::WebProcessEnd end) {
                recover_from_web_process_end(registry, *ends, end, WebProcessEnds::Clock::now());
            },
        .commit_limit = PANEL_COMMIT_LIMIT,
        .committed = [&registry](const std::string& url) { note_committed_page(registry, url); },
        .loaded = [&registry](const std::string& url) { note_loaded_page(registry, url); },
    };
}

} // namespace

std::optional<std::string> executable_path() {
    const std::filesystem::path& exe = environment().executable;
    return exe.empty() ? std::nullopt : std::optional<std::string>(exe.string());
}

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

desktop::BackendConfig make_backend_config(Registry& registry, BackgroundThreads threads) {
    desktop::BackendConfig config;
    config.application_id = std::string(APPLICATION_ID);
    config.product_name = std::string(PRODUCT_NAME);
    config.version = std::string(VERSION);
    // No folder without a home: the window state is not kept anywhere.
    config.support_folder = home_env() ? support_folder(home_env()).string() : std::string();
    config.keep_website_data = home_env().has_value();
    config.commands = registered_commands(registry);
    config.capabilities = build_config::capabilities();
    config.asset = build_config::embedded_asset;
    config.content_security_policy = std::string(build_config::content_security_policy());
    config.window_icon_rgba = build_config::window_icon_rgba();
    config.tray_glyph_svg = build_config::tray_glyph_svg();
    config.tray_glyph_pngs = build_config::tray_glyph_pngs();
    config.menu_bar = app_menu();
    config.on_menu_event = [&registry](desktop::Backend&, const std::string& id) {
        handle_menu_event(registry, id);
    };
    config.setup = [&registry, threads](desktop::Backend& backend) {
        setup(registry, backend, threads);
    };
    config.on_second_instance = on_second_instance;
    config.on_another_build_running = on_another_build_running;
    config.on_reopen = on_reopen;
    return config;
}

void setup(Registry& registry, desktop::Backend& backend, BackgroundThreads threads) {
    registry.attach(backend);
    if (!home_env()) {
        log::log_line(std::string(NO_HOME_LINE));
        backend.notify(std::string(NO_HOME_TITLE), std::string(NO_HOME_BODY));
    }

    ResolvedPanel panel = resolve_panel_address_from_env();
    url::Url boot_page = boot_page_url();

    // The shared state, in phase waiting; its first phase line goes to the log.
    auto boot_state = std::make_unique<BootState>(std::move(boot_page), std::move(panel.address),
                                                  panel.is_default);
    set_phase(*boot_state, BootPhase::Waiting);
    registry.register_boot_state(std::move(boot_state));

    registry.register_tray_items();

    // The main window on the boot page. It comes before the tray so that the web engine starts
    // as early as possible.
    create_main_window(backend, *registry.boot_state(), page_loss(registry));

    // The first open attempt, on a worker thread of its own; it uses the early probe's answer.
    open_panel(registry);

    // The tray menu and icon, filling TrayLine and TrayVersion.
    create_tray(registry);

    if (threads.paint_watchdog) {
        start_paint_watchdog(registry);
    }
    // The agent rehearsal, when TRAMIL_AGENT_PRUEBA and TRAMIL_AGENT_DRYRUN ask for it.
    if (std::optional<std::string> session = rehearsal_session();
        session && backend.window(desktop::MAIN_WINDOW) != nullptr) {
        start_agent_rehearsal(registry, std::move(*session));
    }
    if (threads.status_poller) {
        start_status_poller(registry, PollerDeps{.version_check = make_version_check()});
    }
}

int start(BackendFactory make_backend) {
    return_large_blocks_to_the_system();
    keep_threads_in_one_heap();
    load_environment();
    log::open();
    std::optional<std::string> executable = executable_path();
    log::log_line(start_line(::getpid(), executable, home_env()));
    install_fault_hook();
    install_fatal_signal_lines();
    // Before this program starts any child: those it has now came with the image it replaced.
    reap_children_of_replaced_image();

    // Never destroyed: the handlers and the detached background threads reach the shared state
    // through it until the process ends.
    static Registry& registry = *new Registry;
    std::unique_ptr<desktop::Backend> backend;
    try {
        backend = make_backend(make_backend_config(registry, BackgroundThreads::all()));
    } catch (const std::exception& error) {
        fatal_fault(std::string("no se pudo arrancar Tramil: ") + error.what());
    }
    if (!backend) {
        fatal_fault("no se pudo arrancar Tramil");
    }
    // The panel is probed while the toolkit, the web engine and the window are built. The
    // layer's backend is made first: it may set up the process before any thread runs.
    ResolvedPanel early = resolve_panel_address_from_env();
    std::optional<EarlyAnswer> early_answer;
    if (const url::Url* panel = early.address.url()) {
        early_answer = start_early_probe(registry, *panel, probe_panel);
    }
    // Like the registry, the layer's backend lives until the process ends: detached
    // background threads may still post to it after the loop has returned.
    static desktop::Backend* running = nullptr;
    running = backend.release();
    registry.attach(*running);
    int code = running->run();
    // The loop may end at once (no display, a second start) while the early probe still runs;
    // it ends within its own time limit, and the process must not be torn down under it.
    if (early_answer) {
        early_answer->wait();
    }
    return code;
}

} // namespace tramil
