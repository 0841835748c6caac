/*
 * Flattens the panel's channels and videos into one list of uploads in strictly ascending key
 * order. upload_refs gathers the videos, sorts them by file and handles each group of equal files
 * at once, leaving networks that repeat within a group to add_shared_file. The refs point into the
 * PanelState, so it must outlive them; view() and snapshot_entries make copies that may be kept
 * longer.
 */
#include "status/notices/upload_snapshot.hpp"

#include "status/notices/shorten_text.hpp"

#include <algorithm>
#include <compare>
#include <span>
#include <string_view>
#include <utility>

namespace tramil {

std::string_view video_display_name(const Video& video) {
    if (video.meta && video.meta->title && !is_blank(*video.meta->title)) {
        return *video.meta->title;
    }
    return video.slug;
}

UploadView UploadRef::view() const {
    // last_sighted keeps its default here; the notice cycle sets it when it stores the view of a
    // new upload or sights a known one.
    return {status->state, std::string(video_display_name(*video)), status->error, status->seen,
            status->manual};
}

std::strong_ordering UploadRef::operator<=>(const UploadKey& key) const {
    if (auto order = video->file <=> key.file; std::is_neq(order)) {
        return order;
    }
    return *network <=> key.network;
}

namespace {

// The uploads of videos that share one file: per network, the entry of the last of them that
// has one.
void add_shared_file(std::vector<UploadRef>& uploads, std::span<const Video* const> videos) {
    // The map keeps the output in network order. If one video has entries for TikTok and YouTube
    // and a later one only for YouTube, TikTok comes from the first and YouTube from the second.
    std::map<std::string_view, const Video*> latest;
    for (const Video* video : videos) {
        for (const auto& [network, status] : video->status) {
            // An entry with an empty state is skipped, so it cannot hide an earlier video's entry
            // for the same network.
            if (!status.state.empty()) {
                latest.insert_or_assign(network, video);
            }
        }
    }
    for (const auto& [network, video] : latest) {
        // Looked up again because UploadRef points to the std::string key inside the status map,
        // not to a local view.
        auto entry = video->status.find(network);
        uploads.push_back({video, &entry->first, &entry->second});
    }
}

} // namespace

std::vector<UploadRef> upload_refs(const PanelState& state) {
    // Each video's status map is already in network order, so ordering the videos by file
    // (stably: equal files stay in document order) puts the uploads in key order.
    std::vector<const Video*> videos;
    std::size_t count = 0;
    for (const Channel& channel : state.library) {
        for (const Video& video : channel.videos) {
            if (!video.file.empty() && !video.status.empty()) {
                videos.push_back(&video);
                // An upper bound for the reserve below: empty states and repeated keys are counted
                // too.
                count += video.status.size();
            }
        }
    }
    auto by_file = [](const Video* a, const Video* b) { return a->file < b->file; };
    if (!std::is_sorted(videos.begin(), videos.end(), by_file)) {
        std::stable_sort(videos.begin(), videos.end(), by_file);
    }
    std::vector<UploadRef> uploads;
    uploads.reserve(count);
    for (auto first = videos.begin(); first != videos.end();) {
        auto last = first + 1;
        while (last != videos.end() && (*last)->file == (*first)->file) {
            ++last;
        }
        if (last - first > 1) {
            add_shared_file(uploads, {first, last});
        } else {
            for (const auto& [network, status] : (*first)->status) {
                if (!status.state.empty()) {
                    uploads.push_back({*first, &network, &status});
                }
            }
        }
        first = last;
    }
    return uploads;
}

SnapshotEntries snapshot_entries(const PanelState& state) {
    SnapshotEntries entries;
    std::vector<UploadRef> uploads = upload_refs(state);
    entries.reserve(uploads.size());
    for (const UploadRef& upload : uploads) {
        entries.emplace_back(upload.key(), upload.view());
    }
    return entries;
}

} // namespace tramil
