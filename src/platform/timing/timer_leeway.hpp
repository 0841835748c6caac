// Lets the system run the calling thread's timers a little late, so that the wake-ups of the
// background threads that fall close together are served by one wake-up of the process.
#pragma once

#include <chrono>

namespace tramil::timing {

// How late an idle thread's timers may fire: small next to the pauses it lengthens (a look every
// 5 seconds, a cycle every 15) and large enough that those wake-ups often meet.
inline constexpr std::chrono::milliseconds IDLE_LEEWAY{250};

// For its lifetime, the calling thread's sleeps and timed waits may end up to `leeway` after
// their time, never before; the thread's own setting comes back at its end. A thread started
// meanwhile takes the setting along. Where the system cannot do this, timers keep their
// precision.
class TimerLeeway {
  public:
    explicit TimerLeeway(std::chrono::nanoseconds leeway);
    ~TimerLeeway();
    TimerLeeway(const TimerLeeway&) = delete;
    TimerLeeway& operator=(const TimerLeeway&) = delete;

  private:
    long previous_ = -1; // the setting to restore; -1: nothing was changed
};

// The calling thread's current leeway; zero where the system has none to report.
std::chrono::nanoseconds current_leeway();

} // namespace tramil::timing
