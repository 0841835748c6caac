/*
 * Turns a state document into the tray's summary line in two steps, first counting status entries
 * by their state word and then formatting the three counts.
 */
#include "status/tray_summary.hpp"

#include "panel/state/state_words.hpp"

namespace tramil {

UploadCounts count_uploads(const PanelState& state) {
    UploadCounts counts;
    for (const Channel& channel : state.library) {
        for (const Video& video : channel.videos) {
            // A video counts once per status entry: failed on two networks and queued on a third,
            // it adds 2 to failed and 1 to scheduled. A word outside these groups is not counted.
            for (const auto& [network, status] : video.status) {
                const std::string& word = status.state;
                if (word == state_word::UPLOADING) {
                    ++counts.in_queue;
                } else if (word == state_word::QUEUED || word == state_word::SCHEDULED) {
                    ++counts.scheduled;
                } else if (word == state_word::FAILED || word == state_word::MISPOSTED) {
                    ++counts.failed;
                }
            }
        }
    }
    return counts;
}

std::string summary_line(const UploadCounts& counts) {
    return "En cola: " + std::to_string(counts.in_queue) +
           " · Programados: " + std::to_string(counts.scheduled) +
           " · Fallidos: " + std::to_string(counts.failed);
}

} // namespace tramil
