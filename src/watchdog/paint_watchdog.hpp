// The paint watchdog: a background thread that looks at the main window every 5 seconds and,
// after three bad looks in a row at a window on screen whose page does not paint, restarts the
// application, at most twice in a chain of restarts. When it gives up, the user is told with a
// notification, and it goes on looking: a page that paints again arms it again.
#pragma once

#include "desktop/desktop.hpp"
#include "desktop/page_evaluation.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tramil {

class Registry;

inline constexpr std::chrono::seconds PAINT_CHECK_PERIOD{5};
// Restarts in one chain of processes before the watchdog stops insisting.
inline constexpr std::uint32_t MAX_RESTARTS = 2;

using WatchdogSleep = std::function<void(std::chrono::milliseconds)>;

inline constexpr std::string_view GAVE_UP_TITLE = "Tramil ha dejado de vigilar la ventana";

// The watchdog's loop: sleeps a period, looks, judges, and so on until a restart is due. Then it
// asks for the restart (TRAMIL_RESTARTS set to `restarts` + 1 first) and returns, or, when
// `restarts` is already MAX_RESTARTS, logs that it gives up, says so in a notification, and goes
// on looking for a page that paints again. `deadline` bounds each wait for the main thread and
// the page.
void run_paint_watchdog(desktop::Backend& backend, std::uint32_t restarts,
                        const WatchdogSleep& sleep,
                        std::chrono::milliseconds deadline = ANSWER_DEADLINE);

// Starts the detached watchdog thread, which reads TRAMIL_RESTARTS once. A thread that cannot
// start is an internal fault; a fault inside it ends only that thread.
void start_paint_watchdog(Registry& registry);

} // namespace tramil
