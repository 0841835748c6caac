/*
 * Carries a script to a window on the main thread and its answer back to the waiting caller; a
 * missing window, a failed script and a missed deadline all come back as the same empty optional.
 */
#include "desktop/page_evaluation.hpp"

#include "desktop/main_thread.hpp"

namespace tramil {

std::optional<std::string> evaluate_in_window(desktop::Backend& backend,
                                              std::function<desktop::Window*()> pick,
                                              std::string script,
                                              std::chrono::milliseconds deadline) {
    using Text = std::optional<std::string>;
    auto start = [pick = std::move(pick), script = std::move(script), deadline](const auto& give) {
        desktop::Window* window = pick();
        if (window == nullptr) {
            give(std::nullopt);
            return;
        }
        window->evaluate(script, deadline, [give](Result<std::string> result) {
            give(result ? Text(std::move(*result)) : std::nullopt);
        });
    };
    // await_main's own nothing (no answer) is folded into the answer's nothing, leaving one
    // optional.
    return await_main<Text>(backend, std::move(start), deadline).value_or(std::nullopt);
}

} // namespace tramil
