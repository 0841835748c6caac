/*
 * Holds state shared between threads: the boot status, the tray items, the early probe and the
 * backend. Registered objects are owned by the registry, with atomic raw pointers set once the
 * object exists; looking up the backend or BootState before that raises a fault. The status, the
 * tray item and the early probe are each guarded by a mutex.
 */
#include "shared/registry.hpp"

#include "base/fault.hpp"
#include "base/log.hpp"

#include <chrono>
#include <exception>

namespace tramil {

std::optional<ProbeAnswer> early_answer(const EarlyProbe& early) {
    try {
        return early.answer.get();
    } catch (const std::exception&) {
        // The opening attempt probes on as though the early probe had not answered.
        log_caught_fault(std::current_exception());
        return std::nullopt;
    }
}

BootStatus BootState::status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
}

bool BootState::replace_status(BootStatus status, std::uint64_t attempt, std::string_view line) {
    {
        std::lock_guard lock(status_mutex_);
        // Equal numbers pass, so one attempt can go through several phases; once attempt 2 has
        // written, attempt 1 is turned away.
        if (attempt < status_attempt_) {
            return false;
        }
        status_ = std::move(status);
        status_attempt_ = attempt;
        if (!line.empty()) {
            // Logged under the lock, so that lines keep the order of the statuses and status()
            // cannot return this one before its line is out.
            log::log_line(line);
        }
    }
    status_changed_.notify_all();
    return true;
}

BootPhase BootState::wait_while_phase(BootPhase phase,
                                      std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(status_mutex_);
    // Returns at once if the phase already differs. At the deadline the result is still phase,
    // which is how a caller tells a timeout.
    status_changed_.wait_until(lock, deadline, [&] { return status_.phase != phase; });
    return status_.phase;
}

void TrayItemHolder::fill(std::shared_ptr<desktop::MenuItemHandle> item) {
    std::lock_guard lock(mutex_);
    item_ = std::move(item);
}

std::shared_ptr<desktop::MenuItemHandle> TrayItemHolder::item() const {
    std::lock_guard lock(mutex_);
    return item_;
}

void TrayItemHolder::post_text(desktop::Backend& backend, std::string text) const {
    // A shared reference of its own: the closure keeps the item alive until it has run, and a
    // later fill does not change which item gets the text.
    std::shared_ptr<desktop::MenuItemHandle> handle = item();
    if (!handle) {
        return;
    }
    backend.post([handle = std::move(handle), text = std::move(text)] {
        try {
            handle->set_text(text);
        } catch (const std::exception&) {
            log_caught_fault(std::current_exception()); // the item keeps its previous text
        }
    });
}

void Registry::attach(desktop::Backend& backend) {
    backend_.store(&backend);
}

desktop::Backend& Registry::backend() const {
    desktop::Backend* backend = backend_.load();
    if (backend == nullptr) {
        raise_fault("the desktop backend is not built yet");
    }
    return *backend;
}

void Registry::register_boot_state(std::unique_ptr<BootState> boot_state) {
    if (boot_state_ || !boot_state) {
        raise_fault(boot_state_ ? "BootState registered twice" : "BootState registered empty");
    }
    boot_state_ = std::move(boot_state);
    // Published last, so a thread that finds the pointer finds a finished object.
    boot_state_ptr_.store(boot_state_.get());
}

BootState& Registry::registered_boot_state() const {
    BootState* registered = boot_state_ptr_.load();
    if (registered == nullptr) {
        raise_fault("BootState is not registered");
    }
    return *registered;
}

void Registry::register_tray_items() {
    // Both items are made together, so tray_line_ stands for the pair.
    if (tray_line_) {
        raise_fault("TrayLine and TrayVersion registered twice");
    }
    tray_line_ = std::make_unique<TrayLine>();
    tray_version_ = std::make_unique<TrayVersion>();
    tray_line_ptr_.store(tray_line_.get());
    tray_version_ptr_.store(tray_version_.get());
}

void Registry::hand_over_early_probe(EarlyProbe probe) {
    std::lock_guard lock(early_probe_mutex_);
    early_probe_ = std::move(probe);
}

std::optional<EarlyProbe> Registry::take_early_probe(const std::string& panel_href) {
    std::lock_guard lock(early_probe_mutex_);
    // A probe of another address stays in place for a later call with its own href.
    if (!early_probe_ || early_probe_->panel_href != panel_href) {
        return std::nullopt;
    }
    std::optional<EarlyProbe> taken = std::move(early_probe_);
    // A moved-from optional still counts as holding a value; without the reset the next call would
    // look into the emptied probe.
    early_probe_.reset();
    return taken;
}

void show_main_window(desktop::Backend& backend) {
    desktop::Window* window = backend.window(desktop::MAIN_WINDOW);
    // Without a main window there is nothing to raise, and the call has no effect.
    if (window == nullptr) {
        return;
    }
    window->show();
    window->unminimize();
    window->focus();
}

} // namespace tramil
