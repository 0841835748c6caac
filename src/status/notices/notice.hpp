// One notification to show, and the fixed texts of upload notifications.
#pragma once

#include "status/notices/upload_snapshot.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

struct Notice {
    std::string title;
    std::string body;
    bool failure = false;

    bool operator==(const Notice&) const = default;
};

inline constexpr std::string_view TITLE_ONE_SUCCESS = "Subida terminada";
inline constexpr std::string_view TITLE_ONE_FAILURE = "Subida fallida";
inline constexpr std::string_view TITLE_FOLDED_SUCCESSES = "Subidas terminadas";
inline constexpr std::string_view TITLE_FOLDED_WITH_FAILURES = "Subidas con fallos";

// Display names shortened past this many characters, and error texts past the other.
inline constexpr std::size_t NAME_LIMIT = 70;
inline constexpr std::size_t ERROR_LIMIT = 160;

// "YouTube", "Instagram", "TikTok"; any other key as written.
std::string network_display_name(std::string_view key);

// The detail of a success for a state word that is one, on the given network.
std::optional<std::string_view> success_detail(std::string_view state, std::string_view network);

// The detail of a failure: misposting first, then the panel's error text, then a plain sentence.
std::string failure_detail(const UploadView& view);

// "«{}» · {}": the shortened display name and the network's display name.
std::string notice_subject(const UploadKey& key, const UploadView& view);

// "aviso: {} — {}", the log line written for every notice shown.
std::string notice_log_line(const Notice& notice);

} // namespace tramil
