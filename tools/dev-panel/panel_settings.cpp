/*
 * Keeps the panel's adjustable state and hands out copies of it, so a caller's value does not
 * change under it later. Setting the root, stopping and resetting also wake the requests parked in
 * wait_while_hanging, which check the state again before answering. The demo step is not stored
 * but worked out from elapsed time at each call.
 */
#include "panel_settings.hpp"

namespace tramil::dev_panel {
namespace {

// The page's buttons report every answer; a runaway page must not grow the log without end.
constexpr std::size_t REPLY_LOG_LIMIT = 1000;

} // namespace

// The record is built from run_ because run has already been moved from; this relies on run_ being
// declared before version_.
PanelSettings::PanelSettings(std::string run, std::chrono::seconds step_period)
    : run_(std::move(run)), step_period_(step_period),
      demo_epoch_(std::chrono::steady_clock::now()), version_{200, default_version_record(run_)} {}

std::string PanelSettings::default_version_record(const std::string& run) {
    nlohmann::ordered_json record = {
        {"code", "sustituto-1"}, {"version", "1.0.0-dev"}, {"run", run}, {"settled", true}};
    return record.dump();
}

std::uint64_t PanelSettings::demo_step() const {
    std::lock_guard lock(mutex_);
    std::uint64_t by_time = 0;
    // A period of zero or less turns the clock off and avoids a division by zero. With a 10-second
    // period, 25 seconds elapsed and 3 extra steps, the division truncates to 2 and the result is
    // 5.
    if (step_period_.count() > 0) {
        by_time = static_cast<std::uint64_t>((std::chrono::steady_clock::now() - demo_epoch_) /
                                             step_period_);
    }
    return by_time + demo_extra_steps_;
}

std::uint64_t PanelSettings::advance_demo(std::uint64_t steps) {
    {
        std::lock_guard lock(mutex_);
        demo_extra_steps_ += steps;
    }
    // Called after the inner scope has released the mutex: demo_step locks it again, and
    // std::mutex is not recursive.
    return demo_step();
}

std::optional<FixedAnswer> PanelSettings::fixed_state() const {
    std::lock_guard lock(mutex_);
    return fixed_state_;
}

void PanelSettings::set_fixed_state(std::optional<FixedAnswer> answer) {
    std::lock_guard lock(mutex_);
    fixed_state_ = std::move(answer);
}

FixedAnswer PanelSettings::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

FixedAnswer PanelSettings::serve_version() {
    std::lock_guard lock(mutex_);
    ++version_reads_;
    return version_;
}

std::uint64_t PanelSettings::version_reads() const {
    std::lock_guard lock(mutex_);
    return version_reads_;
}

void PanelSettings::set_version(FixedAnswer answer) {
    std::lock_guard lock(mutex_);
    version_ = std::move(answer);
}

std::string PanelSettings::hold() const {
    std::lock_guard lock(mutex_);
    return hold_;
}

void PanelSettings::set_hold(std::string text) {
    std::lock_guard lock(mutex_);
    hold_ = std::move(text);
}

RootBehaviour PanelSettings::root() const {
    std::lock_guard lock(mutex_);
    return root_;
}

void PanelSettings::set_root(RootBehaviour behaviour) {
    {
        std::lock_guard lock(mutex_);
        root_ = std::move(behaviour);
    }
    changed_.notify_all();
}

RootBehaviour PanelSettings::wait_while_hanging() {
    std::unique_lock lock(mutex_);
    ++hanging_;
    // Passes straight through when the mode is not Hang. A switch away from Hang and back before
    // this thread wakes leaves it waiting.
    changed_.wait(lock, [this] { return stopping_ || root_.mode != RootMode::Hang; });
    --hanging_;
    // Stopping wins over the configured mode, so a root still set to Hang gets a 503.
    if (stopping_) {
        RootBehaviour closing;
        closing.mode = RootMode::Status;
        closing.answer = {503, "el panel se detiene\n"};
        return closing;
    }
    return root_;
}

std::size_t PanelSettings::hanging() const {
    std::lock_guard lock(mutex_);
    return hanging_;
}

void PanelSettings::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

void PanelSettings::add_reply(nlohmann::json entry) {
    std::lock_guard lock(mutex_);
    // At 1000 entries the oldest is dropped before the new one goes in, so the size stays at 1000.
    if (replies_.size() >= REPLY_LOG_LIMIT) {
        replies_.erase(replies_.begin());
    }
    replies_.push_back(std::move(entry));
}

nlohmann::json PanelSettings::replies() const {
    std::lock_guard lock(mutex_);
    return nlohmann::json(replies_);
}

void PanelSettings::clear_replies() {
    std::lock_guard lock(mutex_);
    replies_.clear();
}

void PanelSettings::reset() {
    {
        std::lock_guard lock(mutex_);
        demo_epoch_ = std::chrono::steady_clock::now();
        demo_extra_steps_ = 0;
        fixed_state_.reset();
        version_ = {200, default_version_record(run_)};
        hold_.clear();
        // The default mode is Normal, so the notify below releases waiting requests.
        root_ = RootBehaviour{};
        replies_.clear();
    }
    changed_.notify_all();
}

} // namespace tramil::dev_panel
