// The state shared between threads: the `BootState` record (panel address, boot page, boot status,
// open-attempt counter), the holders of the tray's summary and version items, and the registry
// through which any thread reaches them.
#pragma once

#include "base/result.hpp"
#include "desktop/desktop.hpp"
#include "panel/panel_address.hpp"
#include "platform/url/url.hpp"
#include "shared/boot_status.hpp"
#include "shared/error_series.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tramil {

struct BootState {
    BootState(url::Url boot_page, PanelAddress panel_address, bool panel_is_default)
        : boot_page(std::move(boot_page)), panel_address(std::move(panel_address)),
          panel_is_default(panel_is_default) {}

    const url::Url boot_page;
    const PanelAddress panel_address;
    const bool panel_is_default;

    // A copy of the status, taken under its mutex.
    BootStatus status() const;
    // Replaces the status under its mutex, unless a newer open attempt (a higher `attempt`) has
    // already written it, and logs `line` (when not empty) before letting the mutex go: whoever
    // reads the new status finds its line in the log already, and the log's lines come in the
    // order of the changes. Returns whether it replaced the status. Only set_phase calls it.
    bool replace_status(BootStatus status, std::uint64_t attempt, std::string_view line = {});
    // Returns the phase once it is no longer `phase`, or at `deadline` at the latest: a change
    // is seen the moment replace_status makes it.
    BootPhase wait_while_phase(BootPhase phase,
                               std::chrono::steady_clock::time_point deadline) const;

    // The number of open attempts started.
    std::atomic<std::uint64_t> open_attempts{0};
    // What went wrong since the window last showed the panel.
    ErrorSeries series;

    // Main thread only. Whether the boot page the window was last sent to has loaded, and the
    // panel address that waits for it: the panel is asked for only once the boot page shows, so
    // that a slow panel never leaves the window empty.
    bool boot_page_loaded = false;
    std::string panel_waiting;

  private:
    mutable std::mutex status_mutex_;
    mutable std::condition_variable status_changed_;
    BootStatus status_;
    std::uint64_t status_attempt_ = 0; // the attempt that wrote status_
};

// One tray item's handle behind a mutex; empty until the tray is built.
class TrayItemHolder {
  public:
    void fill(std::shared_ptr<desktop::MenuItemHandle> item);
    // A copy of the handle; the text change itself is then posted to the main thread.
    std::shared_ptr<desktop::MenuItemHandle> item() const;
    // Hands a new text for the item to the main thread, without waiting; nothing while the
    // holder is empty. A text that cannot be set leaves the item as it was.
    void post_text(desktop::Backend& backend, std::string text) const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<desktop::MenuItemHandle> item_;
};

// The tray's summary item, "tray-summary".
class TrayLine : public TrayItemHolder {};
// The tray's version item, "tray-version".
class TrayVersion : public TrayItemHolder {};

// A probe of the panel started before set-up, so that it runs while the toolkit and the window
// are built; the first open attempt takes its answer (nothing: the panel answers) instead of
// probing again.
struct ProbeAnswer {
    Result<void> result;                      // a success: the panel answers
    std::chrono::steady_clock::time_point at; // when the answer came
};

struct EarlyProbe {
    std::string panel_href; // the address probed
    std::shared_future<ProbeAnswer> answer;
};

// The early probe's answer, waiting for it if need be; nothing when the probe faulted.
std::optional<ProbeAnswer> early_answer(const EarlyProbe& early);

// The core's handle on what the layers share: the desktop layer's backend once it is built,
// and the shared state. One per process, outliving the event loop. Registration happens on
// the main thread during set-up, before any thread that reads the registry is started; a lookup
// before registration finds nothing.
class Registry {
  public:
    void attach(desktop::Backend& backend);
    // The desktop layer's backend; an internal fault before attach().
    desktop::Backend& backend() const;

    // Once each; a second registration is an internal fault.
    void register_boot_state(std::unique_ptr<BootState> boot_state);
    void register_tray_items();

    BootState* boot_state() const { return boot_state_ptr_.load(); }
    // The registered BootState; an internal fault before set-up has registered it.
    BootState& registered_boot_state() const;
    TrayLine* tray_line() const { return tray_line_ptr_.load(); }
    TrayVersion* tray_version() const { return tray_version_ptr_.load(); }

    // The early probe, handed over once by start-up and taken at most once, by the first open
    // attempt for the same address.
    void hand_over_early_probe(EarlyProbe probe);
    std::optional<EarlyProbe> take_early_probe(const std::string& panel_href);

  private:
    std::atomic<desktop::Backend*> backend_{nullptr};
    std::unique_ptr<BootState> boot_state_;
    std::unique_ptr<TrayLine> tray_line_;
    std::unique_ptr<TrayVersion> tray_version_;
    std::atomic<BootState*> boot_state_ptr_{nullptr};
    std::atomic<TrayLine*> tray_line_ptr_{nullptr};
    std::atomic<TrayVersion*> tray_version_ptr_{nullptr};
    std::mutex early_probe_mutex_;
    std::optional<EarlyProbe> early_probe_;
};

// Shows the window `main`, restores it when minimized and focuses it; nothing without one.
// Main thread.
void show_main_window(desktop::Backend& backend);

} // namespace tramil
