/*
 * Holds the demo library as constant tables linked by spans: channels refer to arrays of videos,
 * and videos to arrays of networks. The tables have static storage, so the span handed out by
 * demo_channels stays valid for the whole run.
 */
#include "demo_catalogue.hpp"

#include <array>

namespace tramil::dev_panel {
namespace {

constexpr std::array<std::string_view, 3> ALL_NETWORKS = {"instagram", "tiktok", "youtube"};
constexpr std::array<std::string_view, 2> SHORT_NETWORKS = {"tiktok", "youtube"};
constexpr std::array<std::string_view, 1> YOUTUBE_ONLY = {"youtube"};

constexpr std::array<DemoVideo, 3> KITCHEN = {{
    {"pan-de-masa-madre.mp4", "pan-de-masa-madre", "Pan de masa madre", ALL_NETWORKS},
    {"tortilla-de-patatas.mp4", "tortilla-de-patatas", "Tortilla de patatas", SHORT_NETWORKS},
    {"gazpacho.mp4", "gazpacho", "Gazpacho en cinco minutos", YOUTUBE_ONLY},
}};

constexpr std::array<DemoVideo, 2> TRAVEL = {{
    {"tren-a-lisboa.mp4", "tren-a-lisboa", "En tren a Lisboa", ALL_NETWORKS},
    {"otono-en-asturias.mp4", "otono-en-asturias", "Otoño en Asturias", SHORT_NETWORKS},
}};

// Order matters: demo_state.cpp numbers uploads in this sequence, 0 to 5 for the first channel and
// 6 to 10 for the second.
constexpr std::array<DemoChannel, 2> CHANNELS = {{
    {"Cocina en casa", KITCHEN},
    {"Viajes lentos", TRAVEL},
}};

} // namespace

std::span<const DemoChannel> demo_channels() {
    return CHANNELS;
}

} // namespace tramil::dev_panel
