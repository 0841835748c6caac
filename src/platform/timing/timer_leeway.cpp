#include "platform/timing/timer_leeway.hpp"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace tramil::timing {

#if defined(__linux__)

// The kernel's per-thread timer slack: a timer whose time has come is served at the next
// wake-up within its slack, which is what lets nearby timers share one.
TimerLeeway::TimerLeeway(std::chrono::nanoseconds leeway) {
    const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (before >= 0 &&
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(leeway.count()), 0, 0, 0) == 0) {
        previous_ = before;
    }
}

TimerLeeway::~TimerLeeway() {
    if (previous_ > 0) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
    }
}

std::chrono::nanoseconds current_leeway() {
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    return std::chrono::nanoseconds(slack > 0 ? slack : 0);
}

#else

TimerLeeway::TimerLeeway(std::chrono::nanoseconds) {}
TimerLeeway::~TimerLeeway() = default;
std::chrono::nanoseconds current_leeway() {
    return std::chrono::nanoseconds(0);
}

#endif

} // namespace tramil::timing
