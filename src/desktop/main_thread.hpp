// Running work on the main thread and waiting for its result, from any thread.
#pragma once

#include "base/fault.hpp"
#include "desktop/desktop.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>

namespace tramil {

// True on the thread that started the process (the one that runs the event loop).
bool on_main_thread();

// The operations of windows, menus and the tray call this first, in every build: a call from
// another thread is an internal fault, raised before the operation does anything, that names
// the operation (on a background thread its guard logs it and ends that thread).
inline void assert_main_thread(std::source_location where = std::source_location::current()) {
    if (!on_main_thread()) {
        raise_fault(std::string(where.function_name()) + " was called off the main thread", where);
    }
}

// How long a background thread waits for the main thread before it gives up (the loop may have
// ended).
inline constexpr std::chrono::seconds MAIN_THREAD_WAIT{10};

// Calls `start` on the main thread (directly when called there, else through `post`) with a
// function that takes the answer, then or later; the first answer counts and later ones are
// dropped. Waits at most `wait` for it; nothing when no answer came in time.
template <class T, class Start>
std::optional<T> await_main(desktop::Backend& backend, Start start,
                            std::chrono::milliseconds wait) {
    struct Answer {
        std::promise<T> promise;
        std::atomic<bool> given{false};
    };
    auto answer = std::make_shared<Answer>();
    std::future<T> future = answer->promise.get_future();
    auto give = [answer](T value) {
        if (!answer->given.exchange(true)) {
            answer->promise.set_value(std::move(value));
        }
    };
    if (on_main_thread()) {
        start(give);
    } else {
        backend.post([start = std::move(start), give]() mutable { start(give); });
    }
    if (future.wait_for(wait) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

// Runs `fn` on the main thread and returns its result: directly when called there, else through
// `post`, waiting at most `wait`. Nothing when the main thread did not get to it in time.
template <class Fn>
auto run_on_main_and_wait(desktop::Backend& backend, Fn fn,
                          std::chrono::milliseconds wait = MAIN_THREAD_WAIT)
    -> std::optional<std::invoke_result_t<Fn&>> {
    using Result = std::invoke_result_t<Fn&>;
    return await_main<Result>(
        backend, [fn = std::move(fn)](const auto& give) mutable { give(fn()); }, wait);
}

} // namespace tramil
