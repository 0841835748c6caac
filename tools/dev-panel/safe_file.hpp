// Files written so that no reader ever sees half of one: a temporary file beside the target,
// flushed to disk, then moved into place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil::dev_panel {

enum class Written { Created, AlreadyThere };

// Creates `path` with `content` unless something already exists there, which is left untouched.
// Parent folders are created as needed. On failure, the error's description.
std::optional<std::string> create_file_once(const std::string& path, std::string_view content,
                                            Written* outcome = nullptr);

} // namespace tramil::dev_panel
