// The one way to start a background thread: detached, named, its body run inside `guarded`.
#pragma once

#include "base/fault.hpp"

#include <cstddef>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace tramil {

// Starts `body` on a detached thread called `name` (at most 15 bytes are kept, as the system
// shows them). A fault escaping the body ends only that thread. When no thread can be started
// the line "fallo interno: …" is logged, `body` is dropped without running and the answer is
// false; the caller undoes what it prepared for the thread.
bool start_thread(std::string_view name, std::function<void()> body,
                  std::source_location where = std::source_location::current());

// A thread the application cannot do without, started as start_thread does: when a fault ends
// its body, the body runs once more after the line "{what} vuelve a empezar tras un fallo
// interno"; a second fault ends it for good after the line "{what} se para tras otro fallo
// interno; hasta que se abra Tramil de nuevo, {without}".
bool start_kept_thread(std::string_view name, std::string what, std::string without,
                       std::function<void()> body,
                       std::source_location where = std::source_location::current());

// How many threads started by start_thread are still running their body.
std::size_t running_threads();

} // namespace tramil
