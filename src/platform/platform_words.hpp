// The words of the user's texts that name a part of the desktop, one table per platform: the
// texts are written once, with these words in them.
#pragma once

#include <string_view>

namespace tramil {

struct PlatformWords {
    std::string_view reload_shortcut;    // the Reload menu item's keys
    std::string_view file_manager;       // inside a sentence
    std::string_view file_manager_start; // at the start of a sentence
};

#ifdef __APPLE__
inline constexpr PlatformWords PLATFORM_WORDS{"Cmd+R", "Finder", "Finder"};
#else
inline constexpr PlatformWords PLATFORM_WORDS{"Ctrl+R", "el gestor de archivos",
                                              "El gestor de archivos"};
#endif

} // namespace tramil
