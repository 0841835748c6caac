/*
 * Limits how often addresses reach the browser and logs a summary of those left out.
 * BrowserHandOff guards one BrowserPace with its mutex, opens what is admitted and lets a delayed
 * thread report the rest.
 */
#include "app/browser_pace.hpp"

#include "app/browser.hpp"
#include "app/main_window.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"

#include <thread>

namespace tramil {

bool BrowserPace::admit(const std::string& url, Clock::time_point now) {
    // The first call, or a time not later than the last, refills nothing. Otherwise the allowance
    // grows by fractions: half of HAND_OFF_REFILL adds 0.5, up to HAND_OFF_BURST.
    if (last_ && now > *last_) {
        std::chrono::duration<double> passed = now - *last_;
        allowance_ = std::min<double>(
            HAND_OFF_BURST, allowance_ + passed / std::chrono::duration<double>(HAND_OFF_REFILL));
    }
    last_ = std::max(now, last_.value_or(now));
    // Dropping expired entries first means any address still found below is a repeat within the
    // gap, and keeps the map from growing without end.
    std::erase_if(last_by_address_,
                  [now](const auto& entry) { return now - entry.second >= SAME_ADDRESS_GAP; });
    if (last_by_address_.contains(url) || allowance_ < 1) {
        // A refusal costs no allowance and does not renew the address's time, so constant repeats
        // cannot block it forever.
        ++left_out_;
        return false;
    }
    allowance_ -= 1;
    last_by_address_[url] = now;
    return true;
}

std::size_t BrowserPace::take_left_out() {
    std::size_t count = left_out_;
    left_out_ = 0;
    return count;
}

// The burst figure follows its constant, but the per-second rates are fixed text to keep in step
// with HAND_OFF_REFILL and SAME_ADDRESS_GAP.
std::string left_out_line(std::size_t count) {
    return "al navegador: " + std::to_string(count) +
           (count == 1 ? " dirección no se abrió" : " direcciones no se abrieron") +
           " (como mucho " + std::to_string(HAND_OFF_BURST) +
           " seguidas y luego una por segundo, y la misma una vez por segundo)";
}

void BrowserHandOff::hand(const std::string& url) {
    bool admitted = false;
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        admitted = pace_.admit(url, BrowserPace::Clock::now());
        // Only the first refusal schedules a report; three refusals before it runs give one line
        // with count 3.
        schedule = !admitted && !report_scheduled_;
        report_scheduled_ = report_scheduled_ || schedule;
    }
    if (admitted) {
        log::log_line("al navegador: " + log::bounded_value(short_form(url)));
        open_in_browser(url);
    } else if (schedule) {
        report_left_out_later();
    }
}

void BrowserHandOff::report_left_out_later() {
    // `self` keeps the object alive through the sleep, so it must be owned by a shared_ptr.
    if (!start_thread("tramil-pace", [self = shared_from_this()] {
            std::this_thread::sleep_for(LEFT_OUT_REPORT_DELAY);
            std::size_t count = 0;
            {
                std::lock_guard lock(self->mutex_);
                count = self->pace_.take_left_out();
                // Cleared under the same lock that takes the count, so a later refusal schedules a
                // new report.
                self->report_scheduled_ = false;
            }
            if (count > 0) {
                log::log_line(left_out_line(count));
            }
        })) {
        // The count stays in `pace_`, and the next refusal tries again to report it.
        std::lock_guard lock(mutex_);
        report_scheduled_ = false;
    }
}

} // namespace tramil
