// Reading files that someone else may have put in place: only a regular file is ever read, the
// one that was checked. The name is opened without waiting (a FIFO or a device in its place never
// blocks the reader), without following a final symbolic link unless asked, and checked on the
// opened descriptor, which is then the one read (a swap after the check changes nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tramil::files {

enum class Links {
    Refused,  // a symbolic link in place of the file is refused as Link
    Followed, // a symbolic link is followed to its target, which must be a regular file
};

enum class FileProblem {
    Missing,    // nothing by that name (or a folder on the way is missing)
    NotRegular, // a folder, FIFO, device or socket
    Link,       // a symbolic link, where links are refused
    Unreadable, // it could not be opened or read (permissions, I/O): see the system error
    TooLarge,   // larger than the limit the reader gave
};

// An opened regular file; the descriptor closes with the object.
class RegularFile {
  public:
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    ~RegularFile();

    // With Unreadable, `system_error` (when given) receives the system's error number.
    static std::variant<RegularFile, FileProblem>
    open(const std::string& path, Links links = Links::Refused, int* system_error = nullptr);

    int fd() const { return fd_; }
    // The size when it was opened.
    std::uintmax_t size() const { return size_; }
    // Reads from the current position to the end, or TooLarge as soon as more than `limit`
    // bytes have come.
    std::variant<std::string, FileProblem> read_up_to(std::size_t limit,
                                                      int* system_error = nullptr);

  private:
    RegularFile(int fd, std::uintmax_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uintmax_t size_ = 0;
};

// The whole content of the regular file at `path`, at most `limit` bytes.
std::variant<std::string, FileProblem> read_regular_file(const std::string& path, std::size_t limit,
                                                         Links links = Links::Refused,
                                                         int* system_error = nullptr);

// The content, or nothing whatever the problem was.
std::optional<std::string> read_regular_file_or_nothing(const std::string& path, std::size_t limit,
                                                        Links links = Links::Refused);

} // namespace tramil::files
