// The child processes of this process as a whole, whoever started them: ending and reaping all of
// them before the program replaces its image, and reaping those it inherited from the image it
// replaced (an exec keeps the children of the old program, which the new one never started).
#pragma once

#include <chrono>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace tramil::process {

// The children of every thread of this process, running or ended and not yet reaped.
std::vector<pid_t> child_processes();

// True when `pid`, a child of this process, has ended (or was reaped already); its exit status
// stays for whoever waits for it.
bool has_ended(pid_t pid);

struct EndedChildren {
    std::size_t asked = 0;  // sent SIGTERM
    std::size_t killed = 0; // still running after the grace period, sent SIGKILL
    std::size_t reaped = 0; // reaped here (the others were reaped by whoever started them)
};

// Ends every child of this process and reaps it: SIGTERM (to its whole process group when it
// leads one of its own), SIGKILL to those still running after `grace`, then reaps each as soon as
// it has ended, waiting at most `grace` again for the killed ones. `pause` runs between the
// checks (it sleeps a few milliseconds by default); a caller with an event loop runs the loop
// there, so that the code that started a child can still reap it itself.
EndedChildren end_all_children(std::chrono::milliseconds grace,
                               const std::function<void()>& pause = {});

struct InheritedChildren {
    std::size_t found = 0;   // children at the call
    std::size_t running = 0; // still running then, reaped later as they end
};

// Reaps, as they end, the children this process has now, on a thread of its own that ends with
// the last of them; no other child is ever waited for, so the exit status of a child started later
// stays for its own waiter. Also gives SIGCHLD back its default action when the process was
// started with it ignored (children would then be reaped by the system, and nobody could wait
// for them). Call it once at start-up, before the program starts any child.
InheritedChildren reap_inherited_children();

} // namespace tramil::process
