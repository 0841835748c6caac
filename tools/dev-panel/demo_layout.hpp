// Where the demo installation lives under HOME, and the files of its library.
#pragma once

#include <string>
#include <vector>

namespace tramil::dev_panel {

struct DemoLayout {
    std::string home;
    std::string root;     // HOME/tramil-demo
    std::string library;  // the channel folders
    std::string sessions; // the session prompts
    std::string project;  // the panel's project folder (package.json with the login script)
    std::string workdir;  // the work folder of the agent sessions
    std::string record;   // the installation record file
};

DemoLayout demo_layout(const std::string& home);

// The absolute path of a video file of the demo library.
std::string video_path(const DemoLayout& layout, std::string_view channel, std::string_view file);

} // namespace tramil::dev_panel
