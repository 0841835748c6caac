// Moving a finished file to where the user sees it, without ever replacing anything there. Each
// name is taken by the one system call that moves the file, which fails when anything already has
// that name (a file, a folder, a symbolic link, dangling or not): what is there is never opened,
// followed, replaced or removed, however it changes meanwhile. A taken name is answered with the
// next numbered one ("nombre (1).ext", "nombre (2).ext", …).
#pragma once

#include "base/result.hpp"

#include <string>

namespace tramil::files {

// How many numbered names are tried after the name itself.
inline constexpr unsigned NUMBERED_NAMES_MAX = 9999;

// Moves `from` of the folder open as `from_dir` into the folder open as `to_dir` (on the same
// filesystem), as `name` or the first free numbered name after it; returns the name it got. A
// rename that cannot refuse to replace on that filesystem (renameat2's RENAME_NOREPLACE) is done
// as link_without_replacing does it. An error says what the system said; with every name taken,
// the error's kind is Rejected.
Result<std::string> move_without_replacing(int from_dir, const std::string& from, int to_dir,
                                           const std::string& name);

// The same by a hard link under the new name, which refuses a taken name as well, then the
// removal of `from`.
Result<std::string> link_without_replacing(int from_dir, const std::string& from, int to_dir,
                                           const std::string& name);

} // namespace tramil::files
