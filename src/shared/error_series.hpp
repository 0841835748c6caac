// One error series: what has gone wrong since the window last showed a page of the panel (or since
// start-up, before it ever did). It runs from the first open attempt or lost load of the panel's
// page until a page of the panel commits, and tells the boot controller and the page recovery
// how far it went: how many loads of the page were lost, whether launchd was asked to start the
// panel, whether the panel answered meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tramil {

class ErrorSeries {
  public:
    // A page of the panel committed: the series is over.
    void panel_shown();
    // A load of the panel's page was lost (failed, not committed in time, or an error answer).
    // The panel had answered the request that led to it, so it runs.
    void load_lost();
    // Whether an open attempt may ask launchd to start the panel, and if so, the series notes
    // that it did: once per series, and never once a lost load showed that the panel runs.
    bool claim_launchd();

    // Loads of the panel's page lost in this series.
    unsigned lost_in_series() const;
    // Loads lost over the life of the process.
    std::uint64_t lost_ever() const { return lost_ever_.load(); }

  private:
    mutable std::mutex mutex_;
    unsigned lost_ = 0;
    bool launchd_asked_ = false;
    bool panel_runs_ = false;
    std::atomic<std::uint64_t> lost_ever_{0};
};

} // namespace tramil
