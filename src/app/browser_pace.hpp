// How often pages may send the user's browser somewhere: the same address at most once a
// second, and at most 5 addresses in any 10 seconds, whatever asks (links, scripts, frames,
// new windows, drops). What is left out is not opened and has no line of its own: 10 seconds
// after the first of a run of them, one line says how many there were.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tramil {

inline constexpr std::chrono::seconds SAME_ADDRESS_GAP{1};
inline constexpr std::size_t HAND_OFFS_PER_SPAN = 5;
inline constexpr std::chrono::seconds HAND_OFF_SPAN{10};

class BrowserPace {
  public:
    using Clock = std::chrono::steady_clock;

    // True when `url` may go to the browser at `now`, which then counts against the limits.
    // Otherwise it is counted as left out.
    bool admit(const std::string& url, Clock::time_point now);
    // How many were left out since the last call.
    std::size_t take_left_out();

  private:
    std::deque<Clock::time_point> admitted_;
    std::map<std::string, Clock::time_point> last_by_address_;
    std::size_t left_out_ = 0;
};

// The line for `count` hand-offs left out.
std::string left_out_line(std::size_t count);

// The hand-offs of one window, behind its pace.
class BrowserHandOff : public std::enable_shared_from_this<BrowserHandOff> {
  public:
    // Logs "al navegador: …" and opens `url` in the default browser when the pace admits it;
    // otherwise leaves it out, and the first one left out of a run schedules the line that
    // counts them. Any thread.
    void hand(const std::string& url);

  private:
    void report_left_out_later();

    std::mutex mutex_;
    BrowserPace pace_;
    bool report_scheduled_ = false;
};

} // namespace tramil
