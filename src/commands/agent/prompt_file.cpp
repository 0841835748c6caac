#include "commands/agent/prompt_file.hpp"

#include "panel/installation_record.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace tramil {
namespace {

namespace fs = std::filesystem;

// The first two bytes of the file, or nothing when it cannot be opened or is shorter.
std::optional<std::string> first_two_bytes(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    char bytes[2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < sizeof bytes) {
        return std::nullopt;
    }
    return std::string(bytes, sizeof bytes);
}

} // namespace

std::variant<std::string, LauncherError> find_prompt(const std::string& sessions,
                                                     const std::string& session) {
    using Kind = LauncherError::Kind;
    std::error_code ec;
    fs::path folder = fs::canonical(sessions, ec);
    if (ec) {
        return LauncherError(Kind::Missing);
    }
    fs::path prompt = fs::canonical(join_path(sessions, session), ec);
    if (ec) {
        return LauncherError(Kind::Missing);
    }
    if (!prompt.has_parent_path() || prompt == prompt.root_path() ||
        prompt.parent_path() != folder) {
        return LauncherError(Kind::Outside);
    }
    fs::file_status status = fs::status(prompt, ec);
    if (ec || !fs::is_regular_file(status)) {
        return LauncherError(Kind::Outside);
    }
    std::uintmax_t size = fs::file_size(prompt, ec);
    if (ec) {
        return LauncherError(Kind::Missing);
    }
    std::optional<std::string> start = first_two_bytes(prompt);
    if (!start) {
        return LauncherError(size > PROMPT_MAX_BYTES ? Kind::TooLong : Kind::NotAPrompt);
    }
    if (size > PROMPT_MAX_BYTES) {
        return LauncherError(Kind::TooLong);
    }
    if (size == 0 || *start != "# ") {
        return LauncherError(Kind::NotAPrompt);
    }
    return prompt.string();
}

} // namespace tramil
