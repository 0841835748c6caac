// What the control interface can change about the panel, shared by the two servers. Every member
// is read and written under one mutex, held only to copy or assign.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tramil::dev_panel {

// A body served as given, with its status.
struct FixedAnswer {
    int status = 200;
    std::string body;
};

enum class RootMode {
    Normal, // the panel page
    Status, // `answer` instead of the page
    Hang,   // accept and never answer until the mode changes or the panel stops
    Freeze, // the panel page, whose script busy-loops the main thread after `freeze_after_ms`
};

struct RootBehaviour {
    RootMode mode = RootMode::Normal;
    FixedAnswer answer;   // RootMode::Status
    std::string location; // RootMode::Status: a Location header when not empty
    std::uint32_t freeze_after_ms = 0;
    bool meta = true;          // the panel-code, panel-version and panel-run meta tags
    bool hold_function = true; // window.__panelHold
    // The page's navigation section: the other site its links, forms, script and redirect
    // lead to (https://example.com when empty) and whose /marco page it embeds (only when set),
    // and the element focused once the page loads ("marco-arriba": a frame of that site covering
    // the page instead).
    std::string outside;
    std::string focus;
};

class PanelSettings {
  public:
    PanelSettings(std::string run, std::chrono::seconds step_period);

    const std::string& run() const { return run_; }

    // The demo step now: the steps taken by time plus those asked for.
    std::uint64_t demo_step() const;
    std::uint64_t advance_demo(std::uint64_t steps);

    // Nothing: the demo document.
    std::optional<FixedAnswer> fixed_state() const;
    void set_fixed_state(std::optional<FixedAnswer> answer);

    FixedAnswer version() const;
    // The version record as served on api/version, counted: the count tells a watcher that a
    // reader came back for it.
    FixedAnswer serve_version();
    std::uint64_t version_reads() const;
    void set_version(FixedAnswer answer);
    static std::string default_version_record(const std::string& run);

    std::string hold() const;
    void set_hold(std::string text);

    RootBehaviour root() const;
    void set_root(RootBehaviour behaviour);

    // Blocks a hanging root request until the root stops hanging or the panel stops. Returns the
    // behaviour to answer with then.
    RootBehaviour wait_while_hanging();
    // How many root requests hang now.
    std::size_t hanging() const;
    void stop();

    void add_reply(nlohmann::json entry);
    nlohmann::json replies() const;
    void clear_replies();

    // Everything back as at start (the run excepted), reply log included; releases hanging
    // requests.
    void reset();

  private:
    const std::string run_;
    const std::chrono::seconds step_period_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::steady_clock::time_point demo_epoch_;
    std::uint64_t demo_extra_steps_ = 0;
    std::optional<FixedAnswer> fixed_state_;
    FixedAnswer version_;
    std::uint64_t version_reads_ = 0;
    std::string hold_;
    RootBehaviour root_;
    bool stopping_ = false;
    std::size_t hanging_ = 0;
    std::vector<nlohmann::json> replies_;
};

} // namespace tramil::dev_panel
