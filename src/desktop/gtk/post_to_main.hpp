// The hand-over onto the main loop, usable from any thread.
#pragma once

#include <functional>

namespace tramil::desktop::gtk {

// Queues `fn` on the default main context and returns at once, also when called from the main
// thread itself (it never runs `fn` before returning).
void post_to_main(std::function<void()> fn);

} // namespace tramil::desktop::gtk
