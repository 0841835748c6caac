#include "desktop/gtk/gtk_backend.hpp"

#include "base/build_identity.hpp"
#include "base/environment.hpp"
#include "base/fault.hpp"
#include "base/log.hpp"
#include "desktop/gtk/asset_scheme.hpp"
#include "desktop/gtk/build_on_bus.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/display_failure.hpp"
#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/menu_bar.hpp"
#include "desktop/gtk/minimize_support.hpp"
#include "desktop/gtk/notifications.hpp"
#include "desktop/gtk/post_to_main.hpp"
#include "desktop/gtk/stop_watches.hpp"
#include "desktop/gtk/toolkit_messages.hpp"
#include "desktop/gtk/translations.hpp"
#include "desktop/gtk/web_context.hpp"
#include "desktop/gtk/web_extension_folder.hpp"
#include "desktop/main_thread.hpp"
#include "platform/files/regular_file.hpp"
#include "platform/process/children.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tramil::desktop::gtk {
namespace {

// Opens the display before the application starts, so that a missing one ends the program with
// our own sentence instead of the toolkit's.
bool open_display() {
    if (gtk_init_check(nullptr, nullptr)) {
        return true;
    }
    log::log_line(display_failure(display_environment(environment())));
    return false;
}

// Assistive technologies name the application after its root accessible, which the toolkit names
// by the program name, the identifier (the window class and the desktop entry need it as it is).
// That root's class alone answers with the product name instead.
void name_for_assistive_technologies(const std::string& product_name) {
    static std::string name;
    AtkObject* root = atk_get_root();
    if (root == nullptr) {
        return;
    }
    name = product_name;
    ATK_OBJECT_GET_CLASS(root)->get_name = [](AtkObject*) -> const gchar* { return name.c_str(); };
}

// Writes of the window state wait for the moves and resizes to settle.
constexpr guint STATE_SAVE_DELAY_MS = 500;
// How long a restart lets the web engine's helper processes end by themselves, then how long each
// of them (and any other child) gets to end once asked, and once killed.
constexpr gint64 WEB_PROCESS_END_US = 1500 * G_TIME_SPAN_MILLISECOND;
constexpr std::chrono::milliseconds CHILD_END_GRACE{1000};
// How long a second start waits for the notification it asked for before it ends.
constexpr guint SECOND_START_NOTICE_WAIT_MS = 3000;
// The bus answers ReleaseName at once; one that does not within this time does not hold up the
// way out.
constexpr gint RELEASE_NAME_TIMEOUT_MS = 2000;
// While the web engine's helpers end, a loop with nothing to do sleeps this long between looks
// at them, so that waiting does not spin.
constexpr gulong IDLE_LOOK_US = 10 * G_TIME_SPAN_MILLISECOND;

std::shared_ptr<const CommandTable> command_table(const BackendConfig& config) {
    auto table = std::make_shared<CommandTable>();
    for (const Command& command : config.commands) {
        table->commands.insert_or_assign(command.name, command);
    }
    table->capabilities = config.capabilities;
    table->workers = WorkerPool::create("tramil-command");
    return table;
}

// The arguments this process was started with, for a restart.
std::vector<std::string> own_arguments() {
    constexpr std::size_t ARGUMENTS_MAX_BYTES = 8 << 20;
    std::string raw =
        files::read_regular_file_or_nothing("/proc/self/cmdline", ARGUMENTS_MAX_BYTES).value_or("");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) {
            end = raw.size();
        }
        arguments.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// The executable as a path, so that the fresh copy keeps its name; /proc/self/exe when the file
// cannot be named (it was replaced, for instance).
std::string own_executable() {
    const std::filesystem::path& path = environment().executable;
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        return "/proc/self/exe";
    }
    return path.string();
}

// Nothing but the standard streams passes to the new image (display, bus and log connections,
// the web engine's sockets stay behind).
void close_descriptors_on_exec() {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = std::atoi(entry.path().filename().c_str());
        if (fd > 2) {
            int flags = fcntl(fd, F_GETFD);
            if (flags != -1) {
                fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
}

} // namespace

GtkBackend::GtkBackend(BackendConfig config)
    : config_(std::move(config)), commands_(command_table(config_)),
      state_file_(config_.support_folder) {
    // Before the toolkit and the web engine start, and before any other thread.
    renderer_.apply();
    use_spanish_translations();
    quiet_known_toolkit_faults();
    g_set_prgname(config_.application_id.c_str());
    g_set_application_name(config_.product_name.c_str());
    application_ = GObjectRef<GtkApplication>::adopt(
        new_application_with_identity(config_.application_id, std::string(build_identity())));
    g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
}

GtkBackend::~GtkBackend() {
    state_timer_.reset();
    windows_.clear();
    tray_.reset();
    tray_presence_.reset();
    g_signal_handlers_disconnect_by_data(application_.get(), this);
}

void GtkBackend::post(std::function<void()> fn) {
    post_to_main(std::move(fn));
}

void GtkBackend::on_activate(GApplication*, gpointer self) {
    guard_callback([self] { static_cast<GtkBackend*>(self)->activate(); });
}

void GtkBackend::activate() {
    if (activated_) {
        // A second start of the application reached this, the primary instance.
        if (config_.on_second_instance) {
            config_.on_second_instance(*this);
        }
        return;
    }
    activated_ = true;
    name_for_assistive_technologies(config_.product_name);
    // The application lives on while its window is hidden, until exit().
    g_application_hold(G_APPLICATION(application_.get()));
    held_ = true;
    context_ = new_web_context(config_.application_id, config_.keep_website_data);
    register_asset_scheme(context_.get(), {config_.asset, config_.content_security_policy});
    g_signal_connect(context_.get(), "initialize-web-extensions",
                     G_CALLBACK(on_initialize_web_extensions), this);
    downloads_ = std::make_unique<Downloads>(
        context_.get(), [this](WebKitDownload* download) { return admit_download(download); });
    watch_session_bus(g_application_get_dbus_connection(G_APPLICATION(application_.get())), [this] {
        log::log_line("se cierra: se perdió la conexión con el bus de sesión");
        exit(1);
    });
    if (config_.setup) {
        config_.setup(*this);
    }
    // Asked once set-up has built the windows; nothing can close them before.
    tray_presence_ = std::make_unique<TrayPresence>(
        g_application_get_dbus_connection(G_APPLICATION(application_.get())),
        gdk_display_get_default(), [this](TrayHost host) { tray_presence_changed(host); });
}

void GtkBackend::on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<GtkBackend*>(data);
        // Whether the module really runs is known from each page's greeting (page_events.cpp).
        webkit_web_context_set_web_extensions_directory(context, web_extension_folder().c_str());
        GVariantBuilder origins;
        g_variant_builder_init(&origins, G_VARIANT_TYPE("a(ssi)"));
        for (const url::OriginTuple& origin : self->navigable_origins_) {
            g_variant_builder_add(&origins, "(ssi)", origin.scheme.c_str(), origin.host.c_str(),
                                  static_cast<gint32>(origin.port));
        }
        // A module of another build than this one does nothing but greet (page_events.cpp).
        std::string identity(build_identity());
        webkit_web_context_set_web_extensions_initialization_user_data(
            context,
            g_variant_new("(s@a(ssi))", identity.c_str(), g_variant_builder_end(&origins)));
    });
}

Window* GtkBackend::create_window(const WindowOptions& options) {
    assert_main_thread();
    if (windows_.contains(options.label)) {
        raise_fault("a window labelled " + options.label + " exists already");
    }
    if (!context_) {
        raise_fault("windows are created once the application runs");
    }
    navigable_origins_.insert(navigable_origins_.end(), options.origins.begin(),
                              options.origins.end());
    WebWindowSetup setup;
    setup.application = application_.get();
    setup.context = context_.get();
    setup.commands = commands_;
    setup.product_name = config_.product_name;
    setup.window_icon_rgba = config_.window_icon_rgba;
    setup.icon_name = config_.application_id;
    setup.saved = state_file_.load(options.label);
    setup.on_state_changed = [this] { state_changed(); };
    setup.can_hide = [this] { return can_hide(); };
    setup.on_menu_event = [this](const std::string& id) { menu_event(id); };
    setup.web_extension = (web_extension_folder() / WEB_EXTENSION_FILE).string();
    if (options.menu_bar && !config_.menu_bar.empty()) {
        setup.menu_bar = [this](GtkWindow* window, WebKitWebView* view) {
            MenuBarSetup bar;
            bar.items = config_.menu_bar;
            bar.product_name = config_.product_name;
            bar.version = config_.version;
            bar.on_menu_event = [this](const std::string& id) { menu_event(id); };
            bar.handles = &menu_items_;
            bar.can_hide = [this] { return can_hide(); };
            return build_menu_bar(window, view, bar);
        };
    }
    auto created = std::make_unique<WebWindow>(options, std::move(setup));
    renderer_.log_choice();
    Window* window = created.get();
    windows_.emplace(options.label, std::move(created));
    return window;
}

Window* GtkBackend::window(const std::string& label) {
    assert_main_thread();
    auto found = windows_.find(label);
    return found != windows_.end() ? found->second.get() : nullptr;
}

std::optional<Downloads::Handler> GtkBackend::admit_download(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    for (auto& [label, window] : windows_) {
        if (view != nullptr && window->web_view() == view) {
            return window->admit_download(download);
        }
    }
    log::log_line("descarga bloqueada: no la pidió ninguna ventana");
    return std::nullopt;
}

void GtkBackend::create_tray(const TrayOptions& options) {
    assert_main_thread();
    if (tray_) {
        raise_fault("the tray exists already");
    }
    TraySetup setup;
    setup.options = options;
    setup.icon_folder = tray_icon_folder(config_.application_id);
    setup.glyph_svg = config_.tray_glyph_svg;
    setup.glyph_pngs = config_.tray_glyph_pngs;
    setup.on_menu_event = [this](const std::string& id) { menu_event(id); };
    setup.handles = &menu_items_;
    tray_ = std::make_unique<Tray>(std::move(setup));
}

std::shared_ptr<MenuItemHandle> GtkBackend::menu_item(const std::string& id) {
    assert_main_thread();
    auto found = menu_items_.find(id);
    if (found == menu_items_.end()) {
        return nullptr;
    }
    return found->second;
}

void GtkBackend::menu_event(const std::string& id) {
    if (config_.on_menu_event) {
        config_.on_menu_event(*this, id);
    }
}

bool GtkBackend::can_hide() const {
    return tray_presence_ && tray_presence_->present();
}

Minimizing GtkBackend::minimizing() const {
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        return minimize_ignored(environment().variables, true) ? Minimizing::IgnoredByDesktop
                                                               : Minimizing::Works;
    }
    // Without a window manager nothing answers a request to minimize (EWMH's check window is
    // missing, and GDK names no manager).
    if (GDK_IS_X11_DISPLAY(display) && std::string_view(gdk_x11_screen_get_window_manager_name(
                                           gdk_display_get_default_screen(display))) == "unknown") {
        return Minimizing::NoWindowManager;
    }
    return Minimizing::Works;
}

void GtkBackend::tray_presence_changed(TrayHost host) {
    if (host == TrayHost::Absent) {
        log::log_line(no_tray_line(minimizing()));
    } else {
        log::log_line("bandeja: hay una (" + tray_host_name(host) +
                      "); cerrar la ventana la oculta");
    }
    if (tray_) {
        tray_->drawn_here(host == TrayHost::XEmbed);
    }
    if (host != TrayHost::Absent) {
        return;
    }
    // Nothing on screen leads back to a hidden window any more.
    for (auto& [label, window] : windows_) {
        if (!window->is_visible()) {
            log::log_line("ventana: se muestra otra vez, ya no hay bandeja");
            window->show();
        }
    }
}

void GtkBackend::notify(const std::string& title, const std::string& body) {
    // Any thread: what the job needs is taken now, so that it outlives nothing.
    auto bus = std::make_shared<GObjectRef<GDBusConnection>>(GObjectRef<GDBusConnection>::share(
        g_application_get_dbus_connection(G_APPLICATION(application_.get()))));
    unanswered_notifications_->fetch_add(1);
    post_to_main(
        [bus, name = config_.product_name, title, body, unanswered = unanswered_notifications_] {
            show_notification(bus->get(), name, title, body,
                              [unanswered] { unanswered->fetch_sub(1); });
        });
}

void GtkBackend::state_changed() {
    state_timer_ = SourceHolder(g_timeout_add(STATE_SAVE_DELAY_MS, on_state_timer, this));
}

gboolean GtkBackend::on_state_timer(gpointer self) {
    guard_callback([self] {
        auto* backend = static_cast<GtkBackend*>(self);
        backend->state_timer_.reset();
        backend->save_window_state();
    });
    return G_SOURCE_REMOVE;
}

void GtkBackend::save_window_state() {
    if (windows_.empty()) {
        return;
    }
    std::map<std::string, WindowState> states;
    for (auto& [label, window] : windows_) {
        states.emplace(label, window->state());
    }
    if (Result<void> saved = state_file_.save(states); !saved) {
        log::log_line("ventana: no se pudo guardar el estado de la ventana: " +
                      saved.error().message);
    }
}

void GtkBackend::exit(int code) {
    exit_code_ = code;
    state_timer_.reset();
    save_window_state();
    if (held_) {
        held_ = false;
        g_application_release(G_APPLICATION(application_.get()));
    }
    g_application_quit(G_APPLICATION(application_.get()));
}

void GtkBackend::release_instance_name() {
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()));
    if (bus == nullptr) {
        return;
    }
    // The answer says whether the name was held; either way it is gone now.
    GVariantHolder answer(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", config_.application_id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
        RELEASE_NAME_TIMEOUT_MS, nullptr, nullptr));
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void GtkBackend::display_lost() {
    std::optional<std::string_view> display = environment().variable("DISPLAY");
    log::log_line("se cierra: se perdió la conexión con la pantalla " +
                  std::string(display.value_or("")));
    // The window system cannot be asked any more: what the last events said is kept.
    std::map<std::string, WindowState> states;
    for (auto& [label, window] : windows_) {
        states.emplace(label, window->remembered_state());
    }
    if (!states.empty()) {
        if (Result<void> saved = state_file_.save(states); !saved) {
            log::log_line("ventana: no se pudo guardar el estado de la ventana: " +
                          saved.error().message);
        }
    }
    if (downloads_) {
        downloads_->cancel_all();
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

void GtkBackend::end_child_processes() {
    if (downloads_) {
        downloads_->cancel_all();
    }
    windows_.clear();
    context_.reset();
    // The web engine's helpers end once their views and context are gone, unless one hangs.
    auto run_loop_a_little = [] {
        if (!g_main_context_iteration(nullptr, FALSE)) {
            g_usleep(IDLE_LOOK_US);
        }
    };
    gint64 deadline = g_get_monotonic_time() + WEB_PROCESS_END_US;
    while (g_get_monotonic_time() < deadline) {
        std::vector<pid_t> children = process::child_processes();
        if (std::all_of(children.begin(), children.end(), process::has_ended)) {
            break;
        }
        run_loop_a_little();
    }
    // The new image would inherit whatever is left, hung web process included: end and reap all.
    process::EndedChildren ended = process::end_all_children(CHILD_END_GRACE, run_loop_a_little);
    if (downloads_) {
        downloads_->remove_leftovers();
    }
    if (ended.asked > 0) {
        log::log_line("ventana: procesos hijos terminados antes de " +
                      std::string(restarting_ ? "reiniciar" : "salir") + ": " +
                      std::to_string(ended.asked) +
                      " (a la fuerza: " + std::to_string(ended.killed) + ")");
    }
}

void GtkBackend::restart(const std::vector<std::string>& environment) {
    // Waiting for the web engine's helpers runs the loop, which may call back in here.
    if (restarting_) {
        return;
    }
    restarting_ = true;
    state_timer_.reset();
    save_window_state();
    end_child_processes();
    // The fresh copy must become the primary instance, so the name goes right before the exec.
    release_instance_name();
    std::vector<std::string> arguments = own_arguments();
    if (arguments.empty()) {
        arguments.emplace_back("tramil");
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    close_descriptors_on_exec();
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string executable = own_executable();
    execve(executable.c_str(), argv.data(), envp.data());
    log::log_line("ventana: no se pudo reiniciar: " + std::string(std::strerror(errno)));
}

void GtkBackend::tell_of_another_build() {
    auto* application = G_APPLICATION(application_.get());
    // A registration that fails here fails again, and is reported, in g_application_run.
    if (!g_application_register(application, nullptr, nullptr) ||
        !g_application_get_is_remote(application)) {
        return;
    }
    std::optional<std::string> running = running_identity(application);
    if (running == build_identity() || !config_.on_another_build_running) {
        return;
    }
    config_.on_another_build_running(*this, running.value_or(""));
    // The notification the handler asked for is shown before this process hands over and ends:
    // a call whose sender has gone may never reach a server the bus is still starting.
    bool late = false;
    SourceHolder deadline(g_timeout_add(
        SECOND_START_NOTICE_WAIT_MS,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late));
    while (unanswered_notifications_->load() > 0 && !late) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

int GtkBackend::run() {
    if (!open_display()) {
        return 1;
    }
    // The windows' class on X11 is the product name, which the desktop entry's StartupWMClass
    // names, so that docks put them under the entry's icon. Opening the display sets its own.
    gdk_set_program_class(config_.product_name.c_str());
    watch_x11_display(gdk_display_get_default(), [this] { display_lost(); });
    watch_stop_signals([this](std::string_view name) {
        log::log_line("se cierra: señal " + std::string(name));
        exit(0);
    });
    tell_of_another_build();
    int status = g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
    state_timer_.reset();
    if (tray_) {
        tray_->remove_icon_file();
    }
    if (!activated_) {
        // A second start ends here with the status of its hand-over to the first one.
        windows_.clear();
        return status;
    }
    // Nothing this process started outlives it: the web engine's helpers, and any command
    // still running.
    end_child_processes();
    return exit_code_;
}

std::unique_ptr<Backend> make_backend(BackendConfig config) {
    return std::make_unique<GtkBackend>(std::move(config));
}

} // namespace tramil::desktop::gtk

namespace tramil::desktop {

std::unique_ptr<Backend> make_backend(BackendConfig config) {
    return gtk::make_backend(std::move(config));
}

} // namespace tramil::desktop
