/*
 * Opens a path as a regular file and reads its content up to a byte limit, with failures to open
 * or read returned as a FileProblem. The free functions build on the class:
 * read_regular_file_or_nothing calls read_regular_file, which opens a RegularFile, reads it
 * through and closes its descriptor on return. The caller's system_error is written only when the
 * answer is Unreadable and keeps its earlier value otherwise.
 */
#include "platform/files/regular_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tramil::files {
namespace {

FileProblem problem_of_open(int error, int* system_error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileProblem::Missing;
    case ELOOP: // with O_NOFOLLOW: the name is a symbolic link
        return FileProblem::Link;
    case ENXIO: // a socket, or a device without its driver
    case EISDIR:
        return FileProblem::NotRegular;
    default:
        if (system_error) {
            *system_error = error;
        }
        return FileProblem::Unreadable;
    }
}

} // namespace

// The source is left with -1, which its destructor skips; otherwise both objects would close the
// same descriptor.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

// The descriptor held before goes into the local by the swap and is closed with it on return.
// Moving an object onto itself keeps its file, since the swap brings it back.
RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    RegularFile moved(std::move(other));
    std::swap(fd_, moved.fd_);
    std::swap(size_, moved.size_);
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::variant<RegularFile, FileProblem> RegularFile::open(const std::string& path, Links links,
                                                         int* system_error) {
    // c_str() ends at the first NUL, so a path of "a", NUL, "b" would otherwise open "a".
    if (path.empty() || path.find('\0') != std::string::npos) {
        return FileProblem::Missing;
    }
    // A look at the name first, so that nothing but a regular file is even opened (opening some
    // devices does something); the check that counts is the one on the descriptor below.
    struct stat seen {};
    int looked =
        links == Links::Followed ? ::stat(path.c_str(), &seen) : ::lstat(path.c_str(), &seen);
    if (looked != 0) {
        return problem_of_open(errno, system_error);
    }
    if (S_ISLNK(seen.st_mode)) {
        return FileProblem::Link;
    }
    if (!S_ISREG(seen.st_mode)) {
        return FileProblem::NotRegular;
    }
    // The name may have changed since the look: O_NONBLOCK keeps a FIFO from blocking the open,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == Links::Refused) {
        flags |= O_NOFOLLOW;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return problem_of_open(errno, system_error);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        if (system_error) {
            *system_error = errno;
        }
        ::close(fd);
        return FileProblem::Unreadable;
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        return FileProblem::NotRegular;
    }
    return RegularFile(fd, static_cast<std::uintmax_t>(opened.st_size));
}

std::variant<std::string, FileProblem> RegularFile::read_up_to(std::size_t limit,
                                                               int* system_error) {
    // Also keeps the reservation below within the limit.
    if (size_ > limit) {
        return FileProblem::TooLarge;
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(size_));
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            // The file may have grown since it was opened, so the bytes are counted too. With a
            // limit of 10 and 8 bytes held, 2 more are accepted and 3 are refused.
            if (content.size() + static_cast<std::size_t>(n) > limit) {
                return FileProblem::TooLarge;
            }
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return content;
        } else if (errno != EINTR) {
            if (system_error) {
                *system_error = errno;
            }
            return FileProblem::Unreadable;
        }
    }
}

std::variant<std::string, FileProblem> read_regular_file(const std::string& path, std::size_t limit,
                                                         Links links, int* system_error) {
    auto opened = RegularFile::open(path, links, system_error);
    if (auto* problem = std::get_if<FileProblem>(&opened)) {
        return *problem;
    }
    return std::get<RegularFile>(opened).read_up_to(limit, system_error);
}

std::optional<std::string> read_regular_file_or_nothing(const std::string& path, std::size_t limit,
                                                        Links links) {
    auto read = read_regular_file(path, limit, links);
    if (auto* content = std::get_if<std::string>(&read)) {
        // The pointer gives an lvalue, so without the move the whole content would be copied.
        return std::move(*content);
    }
    return std::nullopt;
}

} // namespace tramil::files
