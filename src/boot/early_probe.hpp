// The first probe of the panel, started as the process starts: it runs while the toolkit, the
// web engine and the window are being built, and the first open attempt uses its answer.
#pragma once

#include "base/result.hpp"
#include "platform/url/url.hpp"
#include "shared/registry.hpp"

#include <functional>
#include <future>
#include <optional>
#include <string>

namespace tramil {

using PanelProbe = std::function<Result<void>(const url::Url&)>;

using EarlyAnswer = std::shared_future<ProbeAnswer>;

// Starts `probe` of `panel` on a thread of its own (it ends with the probe) and hands its answer
// to `registry` for the first open attempt; returns the answer, which start-up waits for
// before the process ends, so that no probe runs while the process is torn down. When no thread
// can start, nothing is returned and the attempt probes by itself.
std::optional<EarlyAnswer> start_early_probe(Registry& registry, const url::Url& panel,
                                             PanelProbe probe);

} // namespace tramil
