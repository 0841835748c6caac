#include "status/notices/upload_snapshot.hpp"

#include "status/notices/shorten_text.hpp"

#include <algorithm>
#include <compare>
#include <span>
#include <string_view>
#include <utility>

namespace tramil {

std::string video_display_name(const Video& video) {
    if (video.meta && video.meta->title && !is_blank(*video.meta->title)) {
        return *video.meta->title;
    }
    return video.slug;
}

namespace {

void add_entry(SnapshotEntries& entries, const Video& video, const std::string& network,
               const NetStatus& status, std::optional<std::string>& name) {
    if (!name) {
        name = video_display_name(video);
    }
    entries.emplace_back(UploadKey{video.file, network},
                         UploadView{status.state, *name, status.error, status.seen, status.manual});
}

// The entries of videos that share one file: per network, the entry of the last of them that
// has one.
void add_shared_file(SnapshotEntries& entries, std::span<const Video* const> videos) {
    std::map<std::string_view, const Video*> latest;
    for (const Video* video : videos) {
        for (const auto& [network, status] : video->status) {
            if (!status.state.empty()) {
                latest.insert_or_assign(network, video);
            }
        }
    }
    for (const auto& [network, video] : latest) {
        std::optional<std::string> name;
        auto entry = video->status.find(network);
        add_entry(entries, *video, entry->first, entry->second, name);
    }
}

} // namespace

SnapshotEntries snapshot_entries(const PanelState& state) {
    // Each video's status map is already in network order, so ordering the videos by file
    // (stably: equal files stay in document order) puts the entries in key order.
    std::vector<const Video*> videos;
    std::size_t uploads = 0;
    for (const Channel& channel : state.library) {
        for (const Video& video : channel.videos) {
            if (!video.file.empty() && !video.status.empty()) {
                videos.push_back(&video);
                uploads += video.status.size();
            }
        }
    }
    auto by_file = [](const Video* a, const Video* b) { return a->file < b->file; };
    if (!std::is_sorted(videos.begin(), videos.end(), by_file)) {
        std::stable_sort(videos.begin(), videos.end(), by_file);
    }
    SnapshotEntries entries;
    entries.reserve(uploads);
    for (auto first = videos.begin(); first != videos.end();) {
        auto last = first + 1;
        while (last != videos.end() && (*last)->file == (*first)->file) {
            ++last;
        }
        if (last - first > 1) {
            add_shared_file(entries, {first, last});
        } else {
            std::optional<std::string> name;
            for (const auto& [network, status] : (*first)->status) {
                if (!status.state.empty()) {
                    add_entry(entries, **first, network, status, name);
                }
            }
        }
        first = last;
    }
    return entries;
}

void merge_snapshot(UploadSnapshot& reference, SnapshotEntries&& fresh) {
    // Both are in key order, so one pass over each is enough.
    auto place = reference.begin();
    for (auto& [key, view] : fresh) {
        auto order = std::strong_ordering::less;
        while (place != reference.end() && (order = place->first <=> key) < 0) {
            ++place;
        }
        if (place != reference.end() && order == 0) {
            place->second = std::move(view);
            ++place;
        } else {
            reference.emplace_hint(place, std::move(key), std::move(view));
        }
    }
    fresh.clear();
}

} // namespace tramil
