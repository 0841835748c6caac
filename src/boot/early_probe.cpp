#include "boot/early_probe.hpp"

#include "base/thread.hpp"
#include "shared/registry.hpp"

#include <future>
#include <memory>

namespace tramil {

std::optional<EarlyAnswer> start_early_probe(Registry& registry, const url::Url& panel,
                                             PanelProbe probe) {
    auto promise = std::make_shared<std::promise<Result<void>>>();
    EarlyAnswer answer = promise->get_future().share();
    // A probe that faults leaves the promise broken; the attempt that waits for it then probes
    // by itself.
    if (start_thread("tramil-probe", [promise, panel, probe = std::move(probe)] {
            promise->set_value(probe(panel));
        })) {
        registry.hand_over_early_probe({panel.href(), answer});
        return answer;
    }
    return std::nullopt;
}

} // namespace tramil
