/*
 * Repeats a sleep, a look and a judgement on a thread of its own, and acts on each verdict. The
 * judge lives as long as the loop, so it carries what one look leaves for the next. The restart
 * count stays fixed while the process runs and grows only in the environment handed to the next
 * one.
 */
#include "watchdog/paint_watchdog.hpp"

#include "base/fault.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "platform/timing/timer_leeway.hpp"
#include "shared/registry.hpp"
#include "watchdog/paint_judge.hpp"
#include "watchdog/paint_probe.hpp"
#include "watchdog/restarts.hpp"

#include <exception>
#include <system_error>
#include <thread>

namespace tramil {

namespace {

// Logs before notifying, so the outcome is on record even if the notification throws; the catch
// lets the caller's loop go on.
void give_up(desktop::Backend& backend, std::uint32_t restarts) {
    log::log_line("ventana: sigue sin pintar tras abrir la app " + std::to_string(restarts) +
                  " veces; no se insiste. Sal de la app y ábrela otra vez");
    try {
        backend.notify(std::string(GAVE_UP_TITLE),
                       "La ventana sigue sin pintar tras abrir la app " + std::to_string(restarts) +
                           " veces. Sal de la app y ábrela otra vez.");
    } catch (const std::exception&) {
        log_caught_fault(std::current_exception()); // the line above says it all the same
    }
}

// `restarts` counts those already made: with 0 the log says "vez 1 de 2" and the next process gets
// 1. The posted task owns its environment but only refers to `backend`, which must still exist
// when it runs.
void restart(desktop::Backend& backend, std::uint32_t restarts) {
    log::log_line("ventana: no pinta; la app se abre de nuevo (vez " +
                  std::to_string(restarts + 1) + " de " + std::to_string(MAX_RESTARTS) + ")");
    // The restart ends the event loop, so it runs there.
    backend.post([&backend, environment = restart_environment(restarts + 1)] {
        backend.restart(environment);
    });
}

} // namespace

void run_paint_watchdog(desktop::Backend& backend, std::uint32_t restarts,
                        const WatchdogSleep& sleep, std::chrono::milliseconds deadline) {
    PaintJudge judge;
    for (;;) {
        sleep(PAINT_CHECK_PERIOD);
        PaintVerdict verdict = judge.judge(look_at_window(backend, deadline));
        if (verdict.log_line) {
            log::log_line(*verdict.log_line);
        }
        // With MAX_RESTARTS at 2, counts 0 and 1 restart and 2 gives up.
        if (verdict.restart && restarts >= MAX_RESTARTS) {
            give_up(backend, restarts);
            judge.give_up();
        } else if (verdict.restart) {
            restart(backend, restarts);
            // Leaving here keeps a second restart from being posted while the first waits its
            // turn.
            return;
        }
    }
}

void start_paint_watchdog(Registry& registry) {
    start_kept_thread("tramil-watchdog", "la vigilancia de la ventana",
                      "nada comprueba que la ventana pinte", [&registry] {
                          // The sleep may end a little late, so that a look and a poll due close
                          // together share one wake-up of the process.
                          run_paint_watchdog(registry.backend(), read_restarts(),
                                             [](std::chrono::milliseconds pause) {
                                                 // Named so that it lives until the sleep returns.
                                                 timing::TimerLeeway leeway(timing::IDLE_LEEWAY);
                                                 std::this_thread::sleep_for(pause);
                                             });
                      });
}

} // namespace tramil
