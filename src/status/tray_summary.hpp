// The tray's summary item: the upload counts of a state document and the texts the item shows.
#pragma once

#include "panel/state/panel_state.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tramil {

inline constexpr std::string_view TRAY_NO_CONNECTION = "Sin conexión con el panel";
inline constexpr std::string_view TRAY_UNREADABLE_STATE =
    "El panel responde, pero no se entiende su estado";
inline constexpr std::string_view TRAY_STATE_TOO_LARGE =
    "El panel responde, pero su estado es demasiado grande";

// Status entries of every video of every channel, by the group their state word falls in.
struct UploadCounts {
    std::size_t in_queue = 0;  // "uploading"
    std::size_t scheduled = 0; // "queued" or "scheduled"
    std::size_t failed = 0;    // "failed" or "misposted"

    bool operator==(const UploadCounts&) const = default;
};

UploadCounts count_uploads(const PanelState& state);

// "En cola: {} · Programados: {} · Fallidos: {}"
std::string summary_line(const UploadCounts& counts);

} // namespace tramil
