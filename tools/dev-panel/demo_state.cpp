/*
 * Computes the demo state document from the step number alone, with no stored progress, so the
 * same layout and step give the same text. demo_state_document walks the catalogue and numbers the
 * uploads as it meets them; upload_status then works out how far each has moved by that step.
 */
#include "demo_state.hpp"

#include "demo_catalogue.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tramil::dev_panel {
namespace {

struct Outcome {
    std::string_view state;
    std::string_view error; // empty: no `error` member
};

// The outcomes an upload goes through, one per round; uploads start at different places in it.
constexpr std::array<Outcome, 7> OUTCOMES = {{
    {"published", ""},
    {"failed", "Cuota agotada"},
    {"draft", ""},
    {"scheduled", ""},
    {"misposted", ""},
    {"sent", ""},
    {"failed", ""},
}};

constexpr std::uint64_t PHASES = 3; // queued, uploading, outcome

std::size_t upload_count() {
    std::size_t count = 0;
    for (const auto& channel : demo_channels()) {
        for (const auto& video : channel.videos) {
            count += video.networks.size();
        }
    }
    return count;
}

nlohmann::ordered_json upload_status(std::size_t upload, std::uint64_t step, std::size_t uploads) {
    // Step k moves upload k mod `uploads`; count how often this one has moved before `step`.
    std::uint64_t moves = step > upload ? (step - upload - 1) / uploads + 1 : 0;
    // With 11 uploads, upload 1 starts at position 1, uploading. At step 2 it has moved once, to
    // position 2, an outcome; at step 13 it has moved twice, to position 3, which is queued again
    // in round 1. The comparison above keeps the unsigned subtraction from wrapping for uploads
    // whose first turn has not come.
    std::uint64_t position = upload % PHASES + moves;
    std::uint64_t round = position / PHASES;
    nlohmann::ordered_json status;
    switch (position % PHASES) {
    case 0:
        status["state"] = "queued";
        break;
    case 1:
        status["state"] = "uploading";
        break;
    default: {
        // Adding the round gives an upload the next outcome each time: upload 1 ends round 0 with
        // entry 1 and round 1 with entry 2, wrapping after entry 6.
        const Outcome& outcome = OUTCOMES[(upload + round) % OUTCOMES.size()];
        status["state"] = outcome.state;
        if (!outcome.error.empty()) {
            status["error"] = outcome.error;
        }
        break;
    }
    }
    status["seen"] = false;
    status["manual"] = false;
    return status;
}

} // namespace

std::string demo_state_document(const DemoLayout& layout, std::uint64_t step) {
    // Counted before the walk because the first upload already needs the total to know how often
    // its turn comes.
    const std::size_t uploads = upload_count();
    std::size_t upload = 0;
    nlohmann::ordered_json library = nlohmann::ordered_json::array();
    for (const auto& channel : demo_channels()) {
        nlohmann::ordered_json videos = nlohmann::ordered_json::array();
        for (const auto& video : channel.videos) {
            nlohmann::ordered_json status = nlohmann::ordered_json::object();
            for (std::string_view network : video.networks) {
                status[std::string(network)] = upload_status(upload++, step, uploads);
            }
            videos.push_back({
                {"file", video_path(layout, channel.name, video.file)},
                {"slug", video.slug},
                {"meta", {{"title", video.title}}},
                {"status", std::move(status)},
            });
        }
        library.push_back({{"name", channel.name}, {"videos", std::move(videos)}});
    }
    nlohmann::ordered_json document = {{"library", std::move(library)}, {"step", step}};
    return document.dump();
}

} // namespace tramil::dev_panel
