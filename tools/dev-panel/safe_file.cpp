/*
 * Looks for the target first and again atomically at the rename, so a file that appears in between
 * survives. A failure after the temporary file is opened unlinks it before returning. An empty
 * optional means no error, whether the file was created or already there; only outcome tells the
 * two apart.
 */
#include "safe_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace tramil::dev_panel {
namespace {

std::string describe(std::string_view what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

std::optional<std::string> write_whole(int fd, std::string_view content, const std::string& path) {
    // write may take fewer bytes than asked: if 4 of 10 go out, the view shrinks to the remaining
    // 6 and the loop goes on.
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return describe("no se pudo escribir", path, errno);
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) {
        return describe("no se pudo volcar al disco", path, errno);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> create_file_once(const std::string& path, std::string_view content,
                                            Written* outcome) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as already there.
    if (fs::exists(fs::symlink_status(path, ec))) {
        if (outcome) {
            *outcome = Written::AlreadyThere;
        }
        return std::nullopt;
    }
    fs::path parent = fs::path(path).parent_path();
    fs::create_directories(parent, ec);
    if (ec) {
        return "no se pudo crear la carpeta " + parent.string() + ": " + ec.message();
    }
    std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    // O_EXCL turns a leftover file of the same name into an error instead of writing into it.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return describe("no se pudo crear", temporary, errno);
    }
    auto failure = write_whole(fd, content, temporary);
    // The descriptor is closed even after a failed write, and the earlier error is kept.
    if (::close(fd) != 0 && !failure) {
        failure = describe("no se pudo cerrar", temporary, errno);
    }
    if (failure) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // Never replaces a file that appeared meanwhile.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved first because unlink can change errno.
        int error = errno;
        ::unlink(temporary.c_str());
        if (error == EEXIST) {
            if (outcome) {
                *outcome = Written::AlreadyThere;
            }
            return std::nullopt;
        }
        return describe("no se pudo poner en su sitio", path, error);
    }
    if (outcome) {
        *outcome = Written::Created;
    }
    return std::nullopt;
}

} // namespace tramil::dev_panel
