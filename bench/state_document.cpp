/*
 * Builds a JSON text of roughly a requested size from numbered video records grouped into
 * channels. state_document measures one record to settle how many are needed, then calls video for
 * each index. video seeds a generator of its own from that index and takes its random values from
 * it, partly through words. Records share no generator, so each depends on its index and round
 * alone, and a larger document repeats the records of a smaller one.
 */
#include "state_document.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>

namespace tramil::bench {
namespace {

using json = nlohmann::ordered_json;

constexpr std::size_t VIDEOS_PER_CHANNEL = 250;
constexpr std::array<std::string_view, 3> NETWORKS = {"youtube", "instagram", "tiktok"};
constexpr std::array<std::string_view, 6> SETTLED = {"published", "scheduled", "draft",
                                                     "sent",      "none",      "failed"};
constexpr std::array<std::string_view, 4> MOVING = {"queued", "uploading", "published", "failed"};

// Draws once per word from the caller's generator, so a changed count shifts the values drawn
// after it.
std::string words(std::mt19937& random, std::size_t count) {
    static constexpr std::array<std::string_view, 12> vocabulary = {
        "receta",   "viaje", "montaña", "cocina", "ciudad", "música",
        "tutorial", "río",   "pan",     "jardín", "café",   "noche"};
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += i == 0 ? "" : " ";
        out += vocabulary[random() % vocabulary.size()];
    }
    return out;
}

json video(std::size_t index, unsigned round) {
    std::mt19937 random(static_cast<std::uint32_t>(index)); // the same video in every round
    std::string slug = "video-" + std::to_string(index);
    json status = json::object();
    for (std::size_t n = 0; n < NETWORKS.size(); ++n) {
        // About one upload in a hundred is on its way and changes from round to round.
        bool moving = random() % 100 == 0;
        // Only the position in MOVING depends on the round: index 5 with n 0 is uploading in round
        // 0 and published in round 1. The number of draws is the same in both, so the later fields
        // do not change.
        std::string_view state = moving ? MOVING[(index + n + round) % MOVING.size()]
                                        : SETTLED[random() % SETTLED.size()];
        json entry = {{"state", state},
                      {"error", state == "failed" ? json("Cuota agotada") : json(nullptr)},
                      {"seen", random() % 2 == 0},
                      {"manual", false},
                      {"url", "https://example.invalid/" + slug + "/" + std::string(NETWORKS[n])},
                      {"updatedAt", "2024-05-0" + std::to_string(1 + random() % 9) + "T10:00:00Z"},
                      {"attempts", random() % 4}};
        status[std::string(NETWORKS[n])] = std::move(entry);
    }
    // Braced lists are evaluated left to right, which fixes the order of the draws; moving a
    // random member changes the text.
    return {{"file", "canal/" + slug + ".mp4"},
            {"slug", slug},
            {"meta",
             {{"title", words(random, 6)},
              {"description", words(random, 40)},
              {"tags", {words(random, 1), words(random, 1), words(random, 1)}},
              {"duration", 30 + random() % 600},
              {"width", 1080},
              {"height", 1920}}},
            {"createdAt", "2024-04-12T08:30:00Z"},
            {"thumbnails", {{{"w", 320}, {"h", 568}}, {{"w", 720}, {"h", 1280}}}},
            {"status", std::move(status)}};
}

} // namespace

std::string state_document(std::size_t target_bytes, unsigned round) {
    // Grow channel by channel until the target is reached; the size of a video is measured once.
    std::size_t video_bytes = video(0, round).dump().size() + 1;
    // Rounds down but keeps at least one video: with records of 1000 bytes, 20000 gives 20 and 500
    // gives 1.
    std::size_t videos = std::max<std::size_t>(1, target_bytes / video_bytes);
    json library = json::array();
    // The last channel takes the remainder: 600 videos make channels of 250, 250 and 100.
    for (std::size_t first = 0; first < videos; first += VIDEOS_PER_CHANNEL) {
        json channel_videos = json::array();
        for (std::size_t i = first; i < std::min(videos, first + VIDEOS_PER_CHANNEL); ++i) {
            channel_videos.push_back(video(i, round));
        }
        library.push_back({{"name", "canal-" + std::to_string(first / VIDEOS_PER_CHANNEL)},
                           {"videos", std::move(channel_videos)}});
    }
    return json{{"version", 3}, {"library", std::move(library)}}.dump();
}

} // namespace tramil::bench
