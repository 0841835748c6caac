// What the window does when its page is lost. A load of the panel that fails, that the panel
// answers with an error status, or that has not committed within the commit limit, goes back to
// the boot page's error view, whose retry loop opens the panel again; a boot page that has not
// come in that time is asked for again. Each load lost in one error series doubles the commit
// limit of the next ones, up to MAX_COMMIT_LIMIT, so a slow panel is shown at the latest on a
// retry; once a page of the panel commits, the limit is PANEL_COMMIT_LIMIT again. A web process
// that ends is replaced at once by reloading the page; the third end within a minute goes to the
// error view instead.
#pragma once

#include "desktop/desktop.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace tramil {

class Registry;
struct BootState;

// How long a load of the panel may go without committing: a local panel that sends nothing in
// that time is stuck, and it stays below the paint watchdog's earliest restart.
inline constexpr std::chrono::seconds PANEL_COMMIT_LIMIT{10};
inline constexpr std::chrono::seconds MAX_COMMIT_LIMIT{40};

// The commit limit after `lost` loads of one error series: 10 s, 20 s, then 40 s.
std::chrono::milliseconds commit_limit_after(unsigned lost);
inline constexpr std::size_t WEB_PROCESS_ENDS_TO_GIVE_UP = 3;
inline constexpr std::chrono::seconds WEB_PROCESS_ENDS_SPAN{60};

// The ends of the window's web process over the last WEB_PROCESS_ENDS_SPAN.
class WebProcessEnds {
  public:
    using Clock = std::chrono::steady_clock;
    // Notes an end at `now`; whether WEB_PROCESS_ENDS_TO_GIVE_UP or more fall in the span.
    bool note(Clock::time_point now);

  private:
    std::deque<Clock::time_point> ends_;
};

// "se cerró de golpe", "se quedó sin memoria", "lo cerró la app".
std::string web_process_end_text(desktop::WebProcessEnd end);

// The error view's reason for a lost load of the panel at `address` (as shown to people).
std::string lost_load_reason(const desktop::LoadFailure& failure, const std::string& address);

// Main thread. Sends the window to the boot page; the panel is not asked for until it has loaded.
void show_boot_page(BootState& boot_state, desktop::Window& window);
// Main thread. Sends the window to the panel at `url` (unless it is there already): now, unless
// the window is on its way to the boot page, whose load then sends it.
void show_panel(BootState& boot_state, desktop::Window& window, const std::string& url);

// The window's handlers. Main thread.
// A page of an allowed origin committed in the window.
void note_committed_page(Registry& registry, const std::string& url);
// A page of an allowed origin finished loading in the window.
void note_loaded_page(Registry& registry, const std::string& url);
void recover_from_failed_load(Registry& registry, const std::string& url,
                              const desktop::LoadFailure& failure);
void recover_from_web_process_end(Registry& registry, WebProcessEnds& ends,
                                  desktop::WebProcessEnd end,
                                  WebProcessEnds::Clock::time_point now);

} // namespace tramil
