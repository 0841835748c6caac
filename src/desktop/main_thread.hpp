// Running work on the main thread and waiting for its result, from any thread.
#pragma once

#include "desktop/desktop.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

namespace tramil {

// True on the thread that started the process (the one that runs the event loop).
bool on_main_thread();

// How long a background thread waits for the main thread before it gives up (the loop may have
// ended).
inline constexpr std::chrono::seconds MAIN_THREAD_WAIT{10};

// Runs `fn` on the main thread and returns its result: directly when called there, else through
// `post`, waiting at most `wait`. Nothing when the main thread did not get to it in time.
template <class Fn>
auto run_on_main_and_wait(desktop::App& app, Fn fn,
                          std::chrono::milliseconds wait = MAIN_THREAD_WAIT)
    -> std::optional<std::invoke_result_t<Fn&>> {
    using Result = std::invoke_result_t<Fn&>;
    if (on_main_thread()) {
        return fn();
    }
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    app.post([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
    if (future.wait_for(wait) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

} // namespace tramil
