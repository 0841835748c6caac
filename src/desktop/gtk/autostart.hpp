// The XDG autostart entry that opens Tramil when the user's session starts: written by
// `tramil --autostart on`, removed by `tramil --autostart off`, never made by Tramil on its own.
#pragma once

#include "base/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tramil::desktop::gtk {

// $XDG_CONFIG_HOME/autostart/<application id>.desktop when XDG_CONFIG_HOME is an absolute
// path, else HOME/.config/autostart/…; nothing without either.
std::optional<std::filesystem::path> autostart_file(std::optional<std::string_view> home,
                                                    std::optional<std::string_view> config_home);

// The entry's text, starting `executable`; nothing when the path cannot be written in a
// desktop entry (a line break in it, or not absolute).
std::optional<std::string> autostart_entry(std::string_view executable);

// What --autostart does, in a sentence to show: the value when it worked, the error's message
// when it did not.

// Writes the entry for `executable` (a temporary file renamed over the old one), creating the
// folder when needed.
Result<std::string> enable_autostart(const std::filesystem::path& file,
                                     std::string_view executable);

// Removes the entry; an entry that is not there is not an error.
Result<std::string> disable_autostart(const std::filesystem::path& file);

} // namespace tramil::desktop::gtk
