// What the upload notifier remembers of a state document: one view per upload of a video to a
// network, keyed by the video's file and the network key.
#pragma once

#include "panel/state/panel_state.hpp"

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tramil {

// Ordered by `file`, then `network`, each byte by byte.
struct UploadKey {
    std::string file;
    std::string network;

    auto operator<=>(const UploadKey&) const = default;
    bool operator==(const UploadKey&) const = default;
};

struct UploadView {
    std::string state;
    std::string name; // the video's display name
    std::optional<std::string> error;
    bool seen = false;
    bool manual = false;

    bool operator==(const UploadView&) const = default;
};

// The reference the notifier keeps across cycles.
using UploadSnapshot = std::map<UploadKey, UploadView>;

// The snapshot of one document, as a list in key order with one entry per key: it is only
// walked once to compare and once to merge, so it needs no tree of its own.
using SnapshotEntries = std::vector<std::pair<UploadKey, UploadView>>;

// The title when there is one that is not blank, as written; otherwise the slug.
std::string video_display_name(const Video& video);

// Every status entry with a state of every video with a file; a key that occurs again (the same
// file in two channels) takes the later entry in document order.
SnapshotEntries snapshot_entries(const PanelState& state);

// Writes every entry of `fresh` into `reference`, replacing the view under an equal key; keys
// that only `reference` holds keep their view.
void merge_snapshot(UploadSnapshot& reference, SnapshotEntries&& fresh);

} // namespace tramil
