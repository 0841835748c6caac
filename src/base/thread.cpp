/*
 * Runs bodies on detached threads and counts them in an atomic, raised before a thread exists and
 * lowered when its body ends or the thread fails to start. start_kept_thread wraps its body in a
 * retry loop and hands that to start_thread, so both kinds share the count and the failure path.
 */
#include "base/thread.hpp"

#include "base/log.hpp"

#include <atomic>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>

namespace tramil {
namespace {

std::atomic<std::size_t> running{0};

} // namespace

bool start_thread(std::string_view name, std::function<void()> body, std::source_location where) {
    // On Linux pthread_setname_np refuses a name over 15 bytes, which would leave the thread
    // without its own name.
    std::string short_name(name.substr(0, 15));
    // Counted before the start, so that a quick body cannot lower the count below zero.
    running.fetch_add(1);
    try {
        std::thread([short_name, body = std::move(body), where] {
            pthread_setname_np(pthread_self(), short_name.c_str());
            guarded(body, where);
            running.fetch_sub(1);
        }).detach();
        return true;
    } catch (const std::system_error& error) {
        running.fetch_sub(1);
        log::log_line(
            "fallo interno: " +
            describe_fault(where, "no arranca el hilo " + std::string(name) + ": " + error.what()));
        return false;
    }
}

bool start_kept_thread(std::string_view name, std::string what, std::string without,
                       std::function<void()> body, std::source_location where) {
    return start_thread(
        name,
        [what = std::move(what), without = std::move(without), body = std::move(body), where] {
            constexpr int RUNS = 2;
            for (int run = 1; run <= RUNS; ++run) {
                try {
                    // The same function object runs both times, so state it changed in run 1 is
                    // still there in run 2.
                    body();
                    return;
                } catch (...) {
                    report_thread_fault(std::current_exception(), where);
                }
                std::string line = what;
                if (run < RUNS) {
                    line += " vuelve a empezar tras un fallo interno";
                } else {
                    line += " se para tras otro fallo interno; hasta que se abra Tramil de nuevo, ";
                    line += without;
                }
                log::log_line(line);
            }
        },
        where);
}

std::size_t running_threads() {
    return running.load();
}

} // namespace tramil
