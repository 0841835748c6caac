/*
 * Decides what the main window may load, what goes to the user's browser and what is blocked, and
 * creates the window with those rules attached. The allowed origins are taken from the boot state
 * once, at creation, and feed both the origin lists given to the backend and the navigation
 * handler. Download reports become a log line and sometimes a notice. Sizes are handled twice: a
 * first size is computed from the work area, and the size the window really has is checked once it
 * exists.
 */
#include "app/main_window.hpp"

#include "app/browser.hpp"
#include "app/browser_pace.hpp"
#include "base/fault.hpp"
#include "base/identity.hpp"
#include "base/log.hpp"
#include "panel/panel_address.hpp"
#include "shared/registry.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

namespace tramil {

// When the panel address has no URL, `panel` stays empty and only the boot page's origin may be
// navigated to.
AllowedOrigins allowed_origins(const BootState& boot_state) {
    AllowedOrigins origins{boot_state.boot_page, std::nullopt};
    if (const url::Url* panel = boot_state.panel_address.url()) {
        origins.panel = *panel;
    }
    return origins;
}

bool is_web_address(const url::Url& u) {
    return (u.scheme() == "http" || u.scheme() == "https") && u.has_host();
}

std::string short_form(const url::Url& u) {
    if (u.has_host()) {
        return u.scheme() + "://" + u.hostname();
    }
    return u.scheme() + ":";
}

std::string short_form(std::string_view url_text) {
    std::optional<url::Url> parsed = url::parse(url_text);
    return parsed ? short_form(*parsed) : std::string{};
}

std::string refused_form(std::string_view url_text) {
    std::string form = short_form(url_text);
    if (!form.empty()) {
        return form;
    }
    // "ftp:" alone, as the engine names what it refused without an address.
    std::size_t colon = url_text.find(':');
    // Without a colon this is the whole text, which the npos test below then rejects.
    std::string_view scheme = url_text.substr(0, colon);
    bool is_scheme =
        colon != std::string_view::npos && !scheme.empty() &&
        std::isalpha(static_cast<unsigned char>(scheme.front())) &&
        std::ranges::all_of(scheme, [](char c) {
            // The cast is needed because the cctype functions have undefined behaviour for
            // negative char values, which non-ASCII bytes can give.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (!is_scheme) {
        return {};
    }
    std::string lower;
    std::ranges::transform(scheme, std::back_inserter(lower), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return lower + ":";
}

// The order of the tests matters: the application's own origins come first, because a panel served
// over http is also a web address and would otherwise be sent to the browser. Text that does not
// parse is blocked.
NavigationOutcome navigation_outcome(const AllowedOrigins& origins, std::string_view url_text) {
    std::optional<url::Url> u = url::parse(url_text);
    if (!u) {
        return NavigationOutcome::Blocked;
    }
    if ((origins.panel && same_origin(*u, *origins.panel)) || same_origin(*u, origins.boot_page)) {
        return NavigationOutcome::Allow;
    }
    return is_web_address(*u) ? NavigationOutcome::ToBrowser : NavigationOutcome::Blocked;
}

// There is no Allow here: even an address of the panel itself goes to the browser when it asks for
// a new window.
NewWindowOutcome new_window_outcome(std::string_view url_text) {
    std::optional<url::Url> u = url::parse(url_text);
    return u && is_web_address(*u) ? NewWindowOutcome::ToBrowser : NewWindowOutcome::Blocked;
}

// An absent panel is passed as a null pointer and skipped, and so is an address that has no origin
// tuple. The boot page comes first.
std::vector<url::OriginTuple> navigable_origins(const AllowedOrigins& origins) {
    std::vector<url::OriginTuple> tuples;
    for (const url::Url* u : {&origins.boot_page, origins.panel ? &*origins.panel : nullptr}) {
        std::optional<url::OriginTuple> tuple = u != nullptr ? url::origin_tuple(*u) : std::nullopt;
        if (tuple) {
            tuples.push_back(std::move(*tuple));
        }
    }
    return tuples;
}

// Unlike navigable_origins, this leaves the boot page out; without a panel the list is empty.
std::vector<url::OriginTuple> download_origins(const AllowedOrigins& origins) {
    std::optional<url::OriginTuple> panel =
        origins.panel ? url::origin_tuple(*origins.panel) : std::nullopt;
    return panel ? std::vector<url::OriginTuple>{*panel} : std::vector<url::OriginTuple>{};
}

std::vector<desktop::MenuItem> page_context_menu() {
    using desktop::MenuItem;
    return {MenuItem::predefined("copy", "Copiar"), MenuItem::predefined("paste", "Pegar"),
            MenuItem::predefined("select-all", "Seleccionar todo"), MenuItem::separator(),
            MenuItem::item("reload", "Recargar")};
}

desktop::WindowHandlers main_window_handlers(AllowedOrigins origins) {
    desktop::WindowHandlers handlers;
    handlers.on_load_started = [](const std::string& url) {
        log::log_line("página: empieza a cargar " + log::bounded_value(url));
    };
    handlers.on_load_finished = [](const std::string& url) {
        log::log_line("página: cargada " + log::bounded_value(url));
    };
    // One object is shared by the navigation and new window handlers, so both count against the
    // same limits. The handlers' copies of the pointer keep it alive after this function returns.
    auto browser = std::make_shared<BrowserHandOff>();
    handlers.on_navigation = [origins = std::move(origins), browser](const std::string& url) {
        switch (navigation_outcome(origins, url)) {
        case NavigationOutcome::Allow:
            return desktop::Decision::Allow;
        case NavigationOutcome::ToBrowser:
            browser->hand(url);
            // Denied because the address has been handed over: the window stays on its current
            // page, even when the pace leaves the hand-off out.
            return desktop::Decision::Deny;
        case NavigationOutcome::Blocked:
            break;
        }
        log::log_line("navegación bloqueada: " + log::bounded_value(short_form(url)));
        return desktop::Decision::Deny;
    };
    handlers.on_new_window = [browser](const std::string& url) {
        if (new_window_outcome(url) == NewWindowOutcome::ToBrowser) {
            browser->hand(url);
        } else {
            log::log_line("ventana nueva bloqueada: " + log::bounded_value(short_form(url)));
        }
    };
    handlers.on_refused = [](const std::string& url) {
        log::log_line("navegación bloqueada: " + log::bounded_value(refused_form(url)));
    };
    handlers.on_dropped_file = [] { log::log_line("ventana: no se abren archivos soltados"); };
    return handlers;
}

namespace {

std::string byte_count(std::uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// What a failed download's line and notice say after its name.
std::string failure_reason(const desktop::DownloadReport& report) {
    using Problem = desktop::DownloadReport::Problem;
    std::string detail = log::bounded_value(report.detail);
    std::string folder = log::bounded_value(report.folder);
    switch (report.problem) {
    case Problem::Transfer:
        return detail.empty() ? "la transferencia falló"
                              : "la transferencia falló (" + detail + ")";
    case Problem::Incomplete:
        // The first number has no unit because the second carries it: "llegaron 500 de 1000
        // bytes".
        return "la conexión se cortó: llegaron " + std::to_string(report.bytes) + " de " +
               byte_count(report.expected);
    case Problem::Folder:
        return "no se pudo preparar la carpeta " + folder + " (" + detail + ")";
    case Problem::Placing:
        return "no se pudo dejar en " + folder + " (" + detail + ")";
    case Problem::Closing:
        return "Tramil se cerró antes de que terminara";
    }
    return detail;
}

std::string refusal_reason(desktop::DownloadReport::Refusal refusal) {
    using Refusal = desktop::DownloadReport::Refusal;
    switch (refusal) {
    case Refusal::Frame:
        return "la pidió un marco de la página, no la página";
    case Refusal::OtherOrigin:
        return "no es del panel";
    case Refusal::LocalDocument:
        return "una dirección data: puede venir de cualquier marco de la página";
    case Refusal::Unguarded:
        return "el módulo de navegación no corre en el proceso web";
    }
    return {};
}

// «NAME», or the short form of the address of a download that failed before it had a name.
std::string download_named(const desktop::DownloadReport& report) {
    return report.name.empty() ? log::bounded_value(short_form(report.url))
                               : "«" + log::bounded_value(report.name) + "»";
}

} // namespace

std::string download_line(const desktop::DownloadReport& report) {
    using Kind = desktop::DownloadReport::Kind;
    switch (report.kind) {
    case Kind::Started:
        return "descarga: empieza " + download_named(report) + " en " +
               log::bounded_value(report.folder);
    case Kind::Saved:
        return "descarga: guardada " + log::bounded_value(report.path) + " (" +
               byte_count(report.bytes) + ")";
    case Kind::Failed:
        return "descarga: falló " + download_named(report) + ": " + failure_reason(report);
    case Kind::Refused:
        return "descarga bloqueada: " + log::bounded_value(short_form(report.url)) + " (" +
               refusal_reason(report.refusal) + ")";
    }
    return {};
}

// Only a saved download or a failed one gives a notice. Starts and refusals, and failures caused
// by the application closing, are left to the log line.
std::optional<DownloadNotice> download_notice(const desktop::DownloadReport& report) {
    using Kind = desktop::DownloadReport::Kind;
    if (report.kind == Kind::Saved) {
        return DownloadNotice{"Descarga terminada", "«" + log::bounded_value(report.name) +
                                                        "» está en " +
                                                        log::bounded_value(report.folder) + "."};
    }
    if (report.kind == Kind::Failed &&
        report.problem != desktop::DownloadReport::Problem::Closing) {
        return DownloadNotice{"La descarga falló",
                              download_named(report) + ": " + failure_reason(report)};
    }
    return std::nullopt;
}

std::function<void(const desktop::DownloadReport&)>
download_handler(std::function<void(const DownloadNotice&)> notify) {
    // The line is written for every report, before the notice. `notify` may be empty, and then
    // reports are only logged.
    return [notify = std::move(notify)](const desktop::DownloadReport& report) {
        log::log_line(download_line(report));
        std::optional<DownloadNotice> notice = download_notice(report);
        if (notice && notify) {
            notify(*notice);
        }
    };
}

namespace {

// Each side is the preferred length, or the monitor's less the margin if that is smaller, but not
// under the minimum unless the monitor itself is. If the preferred width were 1200, the margin 100
// and the minimum 600, a monitor 1000 wide would give 900, one of 650 would give 600, and one of
// 500 would give 500.
desktop::Size fitted_size(desktop::Size monitor) {
    double w = monitor.width;
    double h = monitor.height;
    return desktop::Size{
        std::max(std::min(w - WINDOW_WIDTH_MARGIN, WINDOW_WIDTH), std::min(w, WINDOW_MIN_WIDTH)),
        std::max(std::min(h - WINDOW_HEIGHT_MARGIN, WINDOW_HEIGHT), std::min(h, WINDOW_MIN_HEIGHT)),
    };
}

bool is_usable_area(desktop::Size area) {
    return std::isfinite(area.width) && std::isfinite(area.height) && area.width > 0 &&
           area.height > 0;
}

} // namespace

// An empty result means that the saved size is kept. Only the lower limits are checked, so a
// finite size larger than the monitor is left as it is. NaN and infinity are replaced.
std::optional<desktop::Size> repaired_size(desktop::Size saved,
                                           std::optional<desktop::Size> monitor) {
    if (std::isfinite(saved.width) && std::isfinite(saved.height) &&
        saved.width >= WINDOW_MIN_WIDTH && saved.height >= WINDOW_MIN_HEIGHT) {
        return std::nullopt;
    }
    if (!monitor) {
        return desktop::Size{WINDOW_WIDTH, WINDOW_HEIGHT};
    }
    return fitted_size(*monitor);
}

desktop::Size first_window_size(desktop::Size work_area) {
    // A work area with a zero, negative or non-finite side says nothing about the screen, so the
    // preferred size is used.
    if (!is_usable_area(work_area)) {
        return desktop::Size{WINDOW_WIDTH, WINDOW_HEIGHT};
    }
    return fitted_size(work_area);
}

std::string format_points(double value) {
    // Large enough for any finite double in fixed notation, whose longest forms run to a little
    // over 300 characters. The shortest exact form is written, whatever the locale: 1280.0 gives
    // "1280" and 1280.5 gives "1280.5".
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{}) {
        return {};
    }
    return std::string(buffer, end);
}

// Needs a window that already exists, since the size is read back from it.
void repair_saved_size(desktop::Window& window) {
    desktop::Size saved = window.logical_size();
    std::optional<desktop::Size> repaired = repaired_size(saved, window.monitor_size());
    if (!repaired) {
        return;
    }
    log::log_line("ventana: el tamaño guardado (" + format_points(saved.width) + "×" +
                  format_points(saved.height) + ") no vale; se pone " +
                  format_points(repaired->width) + "×" + format_points(repaired->height) +
                  " y se centra");
    // The size is set before centring, because the centred position depends on it.
    window.set_logical_size(*repaired);
    window.center();
}

// `loss` is taken by value so that its callbacks can be moved into the window's handlers. The
// returned reference is to a window obtained from the backend; the caller gets no ownership.
desktop::Window& create_main_window(desktop::Backend& backend, const BootState& boot_state,
                                    PageLoss loss) {
    std::optional<url::Url> entry = url::parse("index.html", &boot_state.boot_page);
    if (!entry) {
        raise_fault("local url");
    }
    desktop::WindowOptions options;
    options.label = desktop::MAIN_WINDOW;
    options.menu_bar = true;
    options.title = std::string(PRODUCT_NAME);
    options.url = entry->href();
    options.width = WINDOW_WIDTH;
    options.height = WINDOW_HEIGHT;
    options.min_width = WINDOW_MIN_WIDTH;
    options.min_height = WINDOW_MIN_HEIGHT;
    options.first_size = first_window_size;
    options.background = std::string(WINDOW_BACKGROUND);
    AllowedOrigins origins = allowed_origins(boot_state);
    // Both lists must be made before `origins` is moved into the handlers below.
    options.origins = navigable_origins(origins);
    options.download_origins = download_origins(origins);
    options.context_menu = page_context_menu();
    options.handlers = main_window_handlers(std::move(origins));
    // The backend is captured by reference, so it has to outlive the window's handlers.
    options.handlers.on_download = download_handler(
        [&backend](const DownloadNotice& notice) { backend.notify(notice.title, notice.body); });
    options.handlers.on_load_failed = std::move(loss.load_failed);
    options.handlers.on_web_process_ended = std::move(loss.web_process_ended);
    options.commit_limit = loss.commit_limit;
    // Wrapped only when there is a callback, since calling an empty std::function throws.
    if (loss.committed) {
        // The logging handler is moved into the capture before the field receives the new
        // function, so the old one is kept and not overwritten. At each load the line is logged
        // first, then `committed` runs.
        options.handlers.on_load_started = [logged = std::move(options.handlers.on_load_started),
                                            committed =
                                                std::move(loss.committed)](const std::string& url) {
            if (logged) {
                logged(url);
            }
            committed(url);
        };
    }
    // The same chaining for the end of a load: the log line first, then `loaded`.
    if (loss.loaded) {
        options.handlers.on_load_finished = [logged = std::move(options.handlers.on_load_finished),
                                             loaded =
                                                 std::move(loss.loaded)](const std::string& url) {
            if (logged) {
                logged(url);
            }
            loaded(url);
        };
    }
    desktop::Window* window = backend.create_window(options);
    // raise_fault must not return here, as the pointer is dereferenced just below.
    if (window == nullptr) {
        raise_fault("the main window could not be created");
    }
    repair_saved_size(*window);
    return *window;
}

} // namespace tramil
