#include "platform/files/no_replace_move.hpp"

#include "platform/files/download_name.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tramil::files {
namespace {

Error all_taken(const std::string& name) {
    return rejection("ya hay archivos con el nombre «" + name + "» y con sus " +
                     std::to_string(NUMBERED_NAMES_MAX) + " nombres numerados");
}

Error failure(int error) {
    return system_failure(error, std::strerror(error));
}

// Renames `from` to `to` unless something has that name: 0, or -1 with errno set (EEXIST for a
// taken name).
int rename_unless_taken(int from_dir, const char* from, int to_dir, const char* to) {
#ifdef __APPLE__
    return ::renameatx_np(from_dir, from, to_dir, to, RENAME_EXCL);
#else
    return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
#endif
}

} // namespace

Result<std::string> move_without_replacing(int from_dir, const std::string& from, int to_dir,
                                           const std::string& name) {
    for (unsigned n = 0; n <= NUMBERED_NAMES_MAX; ++n) {
        std::string candidate = numbered_name(name, n);
        if (rename_unless_taken(from_dir, from.c_str(), to_dir, candidate.c_str()) == 0) {
            return candidate;
        }
        int error = errno;
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
            // The filesystem (or the kernel) cannot rename without replacing.
            return link_without_replacing(from_dir, from, to_dir, name);
        }
        if (error != EEXIST) {
            return failure(error);
        }
    }
    return all_taken(name);
}

Result<std::string> link_without_replacing(int from_dir, const std::string& from, int to_dir,
                                           const std::string& name) {
    for (unsigned n = 0; n <= NUMBERED_NAMES_MAX; ++n) {
        std::string candidate = numbered_name(name, n);
        if (::linkat(from_dir, from.c_str(), to_dir, candidate.c_str(), 0) == 0) {
            // The file is in place under its new name; the old one is only a second name of it.
            ::unlinkat(from_dir, from.c_str(), 0);
            return candidate;
        }
        int error = errno;
        if (error != EEXIST) {
            return failure(error);
        }
    }
    return all_taken(name);
}

} // namespace tramil::files
