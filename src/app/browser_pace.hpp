// How often pages may send the user's browser somewhere, whatever asks (links, scripts, frames,
// new windows, drops): the same address at most once a second, and at most 5 addresses at once,
// then one more for each second that passes (a person clicking through links never meets the
// limit; a script's burst opens 5). What is left out is not opened and has no line of its own:
// 10 seconds after the first of a run of them, one line says how many there were.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tramil {

inline constexpr std::chrono::seconds SAME_ADDRESS_GAP{1};
inline constexpr std::size_t HAND_OFF_BURST = 5;
// One more hand-off is allowed each time this passes, up to the burst.
inline constexpr std::chrono::seconds HAND_OFF_REFILL{1};
// How long after the first hand-off left out the line that counts them is written.
inline constexpr std::chrono::seconds LEFT_OUT_REPORT_DELAY{10};

class BrowserPace {
  public:
    using Clock = std::chrono::steady_clock;

    // True when `url` may go to the browser at `now`, which then counts against the limits.
    // Otherwise it is counted as left out.
    bool admit(const std::string& url, Clock::time_point now);
    // How many were left out since the last call.
    std::size_t take_left_out();

  private:
    // Hand-offs allowed now, in units of one; full at first.
    double allowance_ = HAND_OFF_BURST;
    std::optional<Clock::time_point> last_;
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
