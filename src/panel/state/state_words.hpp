// The upload state words and network keys the application recognises. They are compared byte for
// byte; any other word is kept as written and takes part in no rule.
#pragma once

#include <string_view>

namespace tramil::state_word {

inline constexpr std::string_view NONE = "none";
inline constexpr std::string_view QUEUED = "queued";
inline constexpr std::string_view UPLOADING = "uploading";
inline constexpr std::string_view SCHEDULED = "scheduled";
inline constexpr std::string_view SENT = "sent";
inline constexpr std::string_view DRAFT = "draft";
inline constexpr std::string_view PUBLISHED = "published";
inline constexpr std::string_view FAILED = "failed";
inline constexpr std::string_view MISPOSTED = "misposted";

} // namespace tramil::state_word

namespace tramil::network_key {

inline constexpr std::string_view YOUTUBE = "youtube";
inline constexpr std::string_view INSTAGRAM = "instagram";
inline constexpr std::string_view TIKTOK = "tiktok";

} // namespace tramil::network_key
