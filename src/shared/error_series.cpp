/*
 * Keeps the count and flags of one error series under a mutex; panel_shown resets them but leaves
 * lost_ever_ running.
 */
#include "shared/error_series.hpp"

namespace tramil {

void ErrorSeries::panel_shown() {
    std::lock_guard lock(mutex_);
    lost_ = 0;
    launchd_asked_ = false;
    panel_runs_ = false;
}

void ErrorSeries::load_lost() {
    lost_ever_.fetch_add(1);
    std::lock_guard lock(mutex_);
    ++lost_;
    panel_runs_ = true;
}

bool ErrorSeries::claim_launchd() {
    std::lock_guard lock(mutex_);
    // Test and set share one lock, so of two concurrent attempts only one gets true.
    if (launchd_asked_ || panel_runs_) {
        return false;
    }
    launchd_asked_ = true;
    return true;
}

unsigned ErrorSeries::lost_in_series() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

} // namespace tramil
