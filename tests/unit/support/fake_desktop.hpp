// A desktop layer for unit tests: an application and windows that only record what the core asks
// of them, with the few answers a test needs to set (visibility, URL, sizes, monitor). Like the
// real layer, a window or menu item used off the main thread is an internal fault.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/main_thread.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tramil::testing {

// Operations change the plain fields, which a test may also set or read directly; queries answer
// from those fields and leave `calls` alone. Apart from `label()`, each method first checks that
// it runs on the main thread, so a call from the wrong one is caught before anything is recorded.
class FakeWindow : public desktop::Window {
  public:
    // The parameter hides the member of the same name and has been moved from, so `url` and `size`
    // read `this->options`. That works because `options` is declared, and so initialised, before
    // them.
    explicit FakeWindow(desktop::WindowOptions options)
        : options(std::move(options)),
          url(this->options.url), size{this->options.width, this->options.height} {}

    // What the window was created with, handlers included.
    const desktop::WindowOptions options;
    // Every operation in order: "show", "hide", "unminimize", "focus", "navigate <url>",
    // "reload", "evaluate <script>", "set_logical_size <w>x<h>", "center".
    std::vector<std::string> calls;

    bool visible = true;
    bool on_screen = true;
    bool dialog_open = false;
    bool loading = false;
    std::chrono::milliseconds commit_limit = options.commit_limit;
    std::string url;
    // When false, `navigate` still records the call but keeps the old URL and returns false.
    bool navigation_succeeds = true;
    desktop::Size size;
    std::optional<desktop::Size> monitor;
    // The answer to evaluate(); by default the page is gone.
    std::function<Result<std::string>(const std::string& script)> evaluator;

    std::string label() const override { return options.label; }
    void show() override {
        assert_main_thread();
        calls.push_back("show");
        visible = true;
    }
    void hide() override {
        assert_main_thread();
        calls.push_back("hide");
        visible = false;
    }
    void unminimize() override {
        assert_main_thread();
        calls.push_back("unminimize");
    }
    void focus() override {
        assert_main_thread();
        calls.push_back("focus");
    }
    bool is_visible() const override {
        assert_main_thread();
        return visible;
    }
    bool is_on_screen() const override {
        assert_main_thread();
        // A hidden window is not on screen even while `on_screen` is true.
        return visible && on_screen;
    }
    bool has_open_dialog() const override {
        assert_main_thread();
        return dialog_open;
    }
    bool is_loading() const override {
        assert_main_thread();
        return loading;
    }
    // Leaves no entry in `calls`; a test sees the change in `commit_limit`, which starts out from
    // the options.
    void set_commit_limit(std::chrono::milliseconds limit) override {
        assert_main_thread();
        commit_limit = limit;
    }
    std::string current_url() const override {
        assert_main_thread();
        return url;
    }
    bool navigate(const std::string& target) override {
        assert_main_thread();
        calls.push_back("navigate " + target);
        if (navigation_succeeds) {
            url = target;
        }
        return navigation_succeeds;
    }
    bool reload() override {
        assert_main_thread();
        calls.push_back("reload");
        return true;
    }
    // `done` is called on the same thread before this returns, so it runs inside the caller's own
    // call. The time limit is not used.
    void evaluate(const std::string& script, std::chrono::milliseconds,
                  std::function<void(Result<std::string>)> done) override {
        assert_main_thread();
        calls.push_back("evaluate " + script);
        done(evaluator ? evaluator(script)
                       : Result<std::string>(Error{ErrorKind::Other, "no page"}));
    }
    desktop::Size logical_size() const override {
        assert_main_thread();
        return size;
    }
    std::optional<desktop::Size> monitor_size() const override {
        assert_main_thread();
        return monitor;
    }
    void set_logical_size(desktop::Size new_size) override {
        assert_main_thread();
        // int() drops any fraction from the recorded text, while `size` keeps the value as given.
        calls.push_back("set_logical_size " + std::to_string(int(new_size.width)) + "x" +
                        std::to_string(int(new_size.height)));
        size = new_size;
    }
    void center() override {
        assert_main_thread();
        calls.push_back("center");
    }
};

// The text is changed only on the main thread but may be read from another, hence the lock on both
// sides.
class FakeMenuItem : public desktop::MenuItemHandle {
  public:
    explicit FakeMenuItem(std::string text) : text_(std::move(text)) {}
    void set_text(const std::string& text) override {
        assert_main_thread();
        std::lock_guard lock(mutex_);
        text_ = text;
    }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Posted work waits in `posted_` until a test runs it through `run`, `run_posted` or
// `run_posted_until`. `mutex_` guards the posted work and the notifications, which may come from
// other threads; the other members have no lock and belong to the test's own thread.
class FakeBackend : public desktop::Backend {
  public:
    explicit FakeBackend(desktop::BackendConfig config = {}) : config(std::move(config)) {}

    desktop::BackendConfig config;

    // Set before create_window to stand for what the window-state memory restores.
    std::optional<desktop::Size> restored_size;
    // Copied into each window as it is created, so a later change reaches only windows made
    // afterwards.
    std::optional<desktop::Size> monitor;
    bool window_creation_fails = false;

    // Held by pointer, so the addresses that `create_window` returns stay valid while the vector
    // grows.
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<desktop::TrayOptions> trays;
    std::optional<int> exit_code;
    int restarts = 0;
    std::vector<std::string> restart_environment; // of the last restart

    void post(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    // Runs what was posted so far, and what that posts in turn; returns how many ran.
    std::size_t run_posted() {
        std::size_t count = 0;
        for (;;) {
            // The batch is swapped out under the lock and run without it: a posted function may
            // call `post` itself, which would deadlock on a held lock. What it posts lands in the
            // next batch. If A posts B, A runs in the first pass and B in the second, and the
            // result is 2.
            std::vector<std::function<void()>> batch;
            {
                std::lock_guard lock(mutex_);
                batch.swap(posted_);
            }
            if (batch.empty()) {
                return count;
            }
            for (auto& fn : batch) {
                fn();
                ++count;
            }
        }
    }

    // Runs what is posted, as the main thread would, until `done` holds or `limit` has passed;
    // returns whether `done` held.
    bool run_posted_until(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Work runs before `done` is asked, and `done` is asked before the deadline is looked
            // at, so even a zero limit gives both one turn.
            run_posted();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Only noted: the caller goes on running, and `run` returns the last code given.
    void exit(int code) override { exit_code = code; }
    void restart(const std::vector<std::string>& environment) override {
        ++restarts;
        restart_environment = environment;
    }

    desktop::Window* create_window(const desktop::WindowOptions& options) override {
        if (window_creation_fails) {
            return nullptr;
        }
        auto window = std::make_unique<FakeWindow>(options);
        // A restored size wins over the one asked for, which can still be read from the window's
        // `options`.
        if (restored_size) {
            window->size = *restored_size;
        }
        window->monitor = monitor;
        windows.push_back(std::move(window));
        // `window` is empty after the move, so the pointer has to come from the vector.
        return windows.back().get();
    }
    desktop::Window* window(const std::string& label) override { return fake_window(label); }
    FakeWindow* fake_window(const std::string& label = desktop::MAIN_WINDOW) {
        auto found = std::find_if(windows.begin(), windows.end(),
                                  [&](const auto& w) { return w->label() == label; });
        return found == windows.end() ? nullptr : found->get();
    }

    void create_tray(const desktop::TrayOptions& options) override { trays.push_back(options); }
    std::shared_ptr<desktop::MenuItemHandle> menu_item(const std::string& id) override {
        // The same id gives the same handle each time, so a text set through it is still there at
        // the next lookup.
        if (auto known = items_.find(id); known != items_.end()) {
            return known->second;
        }
        // The menu bar is searched first, then the trays in order of creation; the first match
        // wins and its label is the starting text. An unknown id is not remembered, so it can be
        // found once a tray that has it is created.
        const desktop::MenuItem* found = find_item(config.menu_bar, id);
        for (const auto& tray : trays) {
            if (found == nullptr) {
                found = find_item(tray.items, id);
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        auto item = std::make_shared<FakeMenuItem>(found->label);
        items_[id] = item;
        return item;
    }

    void notify(const std::string& title, const std::string& body) override {
        // There is no main-thread check here, so another thread may notify while the test reads
        // the list; the lock keeps the two apart.
        std::lock_guard lock(mutex_);
        notifications_.emplace_back(title, body);
    }
    std::vector<std::pair<std::string, std::string>> notifications() const {
        std::lock_guard lock(mutex_);
        return notifications_;
    }

    // Set-up, then whatever it posted.
    int run() override {
        if (config.setup) {
            config.setup(*this);
        }
        // This empties the queue once and does not stay in a loop: work that other threads post
        // later needs another `run_posted`.
        run_posted();
        return exit_code.value_or(0);
    }

    // Calls a registered command as the bridge would, without the permission check.
    desktop::Reply call(const std::string& name,
                        const std::string& caller_url = "tramil://localhost/",
                        const std::string& args_json = "{}") {
        for (const auto& command : config.commands) {
            if (command.name == name) {
                return command.handler(desktop::CommandCall{caller_url, args_json});
            }
        }
        // An unknown name comes back as a reply, so a test can examine it like the answer of a
        // handler.
        return rejection("no such command: " + name);
    }

  private:
    static const desktop::MenuItem* find_item(const std::vector<desktop::MenuItem>& items,
                                              const std::string& id) {
        // Depth first: an item, then its children, then its next sibling. The result points into
        // `items`, so it is good only while that list stays unchanged.
        for (const auto& item : items) {
            if (item.id == id) {
                return &item;
            }
            if (const desktop::MenuItem* child = find_item(item.children, id)) {
                return child;
            }
        }
        return nullptr;
    }

    mutable std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::pair<std::string, std::string>> notifications_;
    std::map<std::string, std::shared_ptr<FakeMenuItem>> items_;
};

} // namespace tramil::testing
