#include "desktop/page_evaluation.hpp"

#include "desktop/main_thread.hpp"

#include <atomic>
#include <future>
#include <memory>

namespace tramil {
namespace {

// The one answer of an evaluation; later ones (which a layer should never give) are dropped.
struct Answer {
    std::promise<std::optional<std::string>> promise;
    std::atomic<bool> given{false};

    void give(std::optional<std::string> text) {
        if (!given.exchange(true)) {
            promise.set_value(std::move(text));
        }
    }
};

} // namespace

std::optional<std::string> evaluate_in_window(desktop::App& app,
                                              std::function<desktop::Window*()> pick,
                                              std::string script,
                                              std::chrono::milliseconds deadline) {
    auto answer = std::make_shared<Answer>();
    std::future<std::optional<std::string>> future = answer->promise.get_future();
    auto start = [answer, pick = std::move(pick), script = std::move(script), deadline] {
        desktop::Window* window = pick();
        if (window == nullptr) {
            answer->give(std::nullopt);
            return;
        }
        window->evaluate(script, deadline, [answer](desktop::EvalResult result) {
            answer->give(result.ok ? std::optional<std::string>(std::move(result.text))
                                   : std::nullopt);
        });
    };
    if (on_main_thread()) {
        start();
    } else {
        app.post(std::move(start));
    }
    if (future.wait_for(deadline) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

} // namespace tramil
