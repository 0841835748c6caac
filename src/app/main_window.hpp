// The main window: its creation on the boot page, the page-load log lines,
// what it may load (the boot page and the panel; web addresses go to the default browser,
// everything else is refused), the refusal of new windows, and the repair of an unusable saved
// size.
#pragma once

#include "desktop/desktop.hpp"
#include "platform/url/url.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramil {

struct BootState;

inline constexpr double WINDOW_WIDTH = 1320;
inline constexpr double WINDOW_HEIGHT = 860;
inline constexpr double WINDOW_MIN_WIDTH = 900;
inline constexpr double WINDOW_MIN_HEIGHT = 560;
inline constexpr double WINDOW_WIDTH_MARGIN = 40;
inline constexpr double WINDOW_HEIGHT_MARGIN = 120;
// The boot screen's background, painted by the window from its first frame.
inline constexpr std::string_view WINDOW_BACKGROUND = "#0b0b0e";

// The origins the window may show, copied when it is created.
struct AllowedOrigins {
    url::Url boot_page;
    std::optional<url::Url> panel; // only when the panel address is valid
};

AllowedOrigins allowed_origins(const BootState& boot_state);

// An http or https URL with a host.
bool is_web_address(const url::Url& u);

// "scheme://host" when the URL has a host, else "scheme:"; never the path, query or
// credentials. An unparseable text gives the empty text.
std::string short_form(const url::Url& u);
std::string short_form(std::string_view url_text);
// The short form, or the scheme alone ("ftp:") of a text that names no whole URL.
std::string refused_form(std::string_view url_text);

enum class NavigationOutcome { Allow, ToBrowser, Blocked };
NavigationOutcome navigation_outcome(const AllowedOrigins& origins, std::string_view url_text);

enum class NewWindowOutcome { ToBrowser, Blocked };
NewWindowOutcome new_window_outcome(std::string_view url_text);

// The origins the window may show at the top level: the boot page's and, when the panel address
// is valid, the panel's.
std::vector<url::OriginTuple> navigable_origins(const AllowedOrigins& origins);

// The origins whose pages may save downloads: the panel's alone (the boot page has none to give).
std::vector<url::OriginTuple> download_origins(const AllowedOrigins& origins);

// The page's context menu: "Copiar", "Pegar", "Seleccionar todo" and "Recargar" (the menu bar's
// "reload", through reload_or_reopen).
std::vector<desktop::MenuItem> page_context_menu();

// The handlers of the window: page-load lines and the two policies, with their log lines and
// the hand-over to the browser.
desktop::WindowHandlers main_window_handlers(AllowedOrigins origins);

// The log line of a download's report: «descarga: empieza «NAME» en FOLDER», «descarga: guardada
// PATH (N bytes)», «descarga: falló «NAME»: REASON», «descarga bloqueada: SHORT-URL (WHY)».
std::string download_line(const desktop::DownloadReport& report);

// The title and body of the notification that a download ends with.
struct DownloadNotice {
    std::string title;
    std::string body;
    bool operator==(const DownloadNotice&) const = default;
};

// What the user is shown when a download ends: saved, or failed while Tramil still runs.
// Nothing for the other reports.
std::optional<DownloadNotice> download_notice(const desktop::DownloadReport& report);

// The window's download handler: the line of each report, and its notice through `notify`.
std::function<void(const desktop::DownloadReport&)>
download_handler(std::function<void(const DownloadNotice&)> notify);

// The size to set instead of `saved`, or nothing when `saved` is usable.
std::optional<desktop::Size> repaired_size(desktop::Size saved,
                                           std::optional<desktop::Size> monitor);

// The size of the first window on a work area of that logical size: the default size, reduced as
// an unusable saved size is when the area is smaller.
desktop::Size first_window_size(desktop::Size work_area);

// A logical dimension for log lines: "800", "800.5".
std::string format_points(double value);

// Sets a repaired size and centres the window when the restored one is unusable, with its log
// line.
void repair_saved_size(desktop::Window& window);

// What the window does when its page is lost: a top-level load that failed or did not commit
// within `commit_limit`, and the end of its web process; and when a page of an allowed origin
// has committed or finished loading (after its log line).
struct PageLoss {
    std::function<void(const std::string& url, const desktop::LoadFailure& failure)> load_failed;
    std::function<void(desktop::WebProcessEnd end)> web_process_ended;
    std::chrono::milliseconds commit_limit{0};
    std::function<void(const std::string& url)> committed;
    std::function<void(const std::string& url)> loaded;
};

// Creates the window `main` on the boot page, with its handlers, and repairs its saved size.
// Failing to create it is an internal fault.
desktop::Window& create_main_window(desktop::Backend& backend, const BootState& boot_state,
                                    PageLoss loss = {});

} // namespace tramil
