/*
 * Derives every path of the demo installation from the home folder, so that the other code shares
 * one set of names.
 */
#include "demo_layout.hpp"

#include "panel/installation_record.hpp"

namespace tramil::dev_panel {

DemoLayout demo_layout(const std::string& home) {
    DemoLayout layout;
    layout.home = home;
    layout.root = join_path(home, "tramil-demo");
    layout.library = join_path(layout.root, "biblioteca");
    layout.sessions = join_path(layout.root, "sesiones");
    layout.project = join_path(layout.root, "proyecto");
    layout.workdir = join_path(layout.root, "trabajo");
    // The one path outside the demo root: it goes in the support folder that belongs to the same
    // home.
    layout.record = join_path(user_folders_for(home).support, INSTALLATION_RECORD_FILE);
    return layout;
}

std::string video_path(const DemoLayout& layout, std::string_view channel, std::string_view file) {
    return join_path(join_path(layout.library, channel), file);
}

} // namespace tramil::dev_panel
