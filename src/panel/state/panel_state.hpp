// The panel's state document as the desktop application reads it: the channels of the library,
// their videos, a display title and the upload status of each video on each network.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tramil {

struct Meta {
    std::optional<std::string> title;

    bool operator==(const Meta&) const = default;
};

// The upload of one video to one network.
struct NetStatus {
    std::string state;
    std::optional<std::string> error;
    bool seen = false;
    bool manual = false;

    bool operator==(const NetStatus&) const = default;
};

struct Video {
    std::string file;
    std::string slug;
    std::optional<Meta> meta;
    // Network key to status, in byte order of the keys.
    std::map<std::string, NetStatus, std::less<>> status;

    bool operator==(const Video&) const = default;
};

struct Channel {
    std::vector<Video> videos;

    bool operator==(const Channel&) const = default;
};

struct PanelState {
    std::vector<Channel> library;

    bool operator==(const PanelState&) const = default;
};

} // namespace tramil
