// What the upload notifier remembers of a state document: one view per upload of a video to a
// network, keyed by the video's file and the network key.
#pragma once

#include "panel/state/panel_state.hpp"

#include <chrono>
#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    // When a document last had this upload: the reference's own note, not part of the view's
    // value.
    std::chrono::steady_clock::time_point last_sighted{};

    bool operator==(const UploadView& other) const {
        return state == other.state && name == other.name && error == other.error &&
               seen == other.seen && manual == other.manual;
    }
};

// The reference the notifier keeps across cycles.
using UploadSnapshot = std::map<UploadKey, UploadView>;

// The snapshot of one document, as a list in key order with one entry per key.
using SnapshotEntries = std::vector<std::pair<UploadKey, UploadView>>;

// One upload of a document, pointing into it (valid while the document lives): most uploads are
// the same from one cycle to the next, so they are compared where they are and copied only
// when they are new or changed.
struct UploadRef {
    const Video* video = nullptr;
    const std::string* network = nullptr;
    const NetStatus* status = nullptr;

    UploadKey key() const { return {video->file, *network}; }
    UploadView view() const;
    // Byte-wise, by file and then network, as UploadKey orders.
    std::strong_ordering operator<=>(const UploadKey& key) const;
};

// The title when there is one that is not blank, as written; otherwise the slug.
std::string_view video_display_name(const Video& video);

// Every status entry with a state of every video with a file, in key order; a key that occurs
// again (the same file in two channels) takes the later entry in document order.
std::vector<UploadRef> upload_refs(const PanelState& state);

// The same as copies.
SnapshotEntries snapshot_entries(const PanelState& state);

} // namespace tramil
