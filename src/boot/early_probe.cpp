#include "boot/early_probe.hpp"

#include "base/thread.hpp"
#include "shared/registry.hpp"

#include <chrono>
#include <future>
#include <memory>

namespace tramil {

std::optional<EarlyAnswer> start_early_probe(Registry& registry, const url::Url& panel,
                                             PanelProbe probe) {
    auto promise = std::make_shared<std::promise<ProbeAnswer>>();
    EarlyAnswer answer = promise->get_future().share();
    // A probe that faults leaves the promise broken; the attempt that waits for it then probes
    // by itself.
    if (start_thread("tramil-probe", [promise, panel, probe = std::move(probe)] {
            Result<void> result = probe(panel);
            promise->set_value({std::move(result), std::chrono::steady_clock::now()});
        })) {
        registry.hand_over_early_probe({panel.href(), answer});
        return answer;
    }
    return std::nullopt;
}

} // namespace tramil
