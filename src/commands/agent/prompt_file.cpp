#include "commands/agent/prompt_file.hpp"

#include "panel/installation_record.hpp"
#include "platform/files/regular_file.hpp"
#include "platform/process/argument_limit.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace tramil {
namespace {

namespace fs = std::filesystem;

// The first two bytes read from the file, or nothing when it is shorter or cannot be read.
std::optional<std::string> first_two_bytes(int fd) {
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
    if (got < sizeof bytes) {
        return std::nullopt;
    }
    return std::string(bytes, sizeof bytes);
}

} // namespace

std::uintmax_t prompt_limit() {
    std::optional<std::size_t> argument = process::single_argument_limit();
    if (argument && *argument - 1 < PROMPT_MAX_BYTES) {
        return *argument - 1;
    }
    return PROMPT_MAX_BYTES;
}

std::variant<std::string, LauncherError> find_prompt(const std::string& sessions,
                                                     const std::string& session) {
    using Kind = LauncherError::Kind;
    // A NUL would cut the name short on its way to the system, which would then see another.
    if (sessions.find('\0') != std::string::npos || session.find('\0') != std::string::npos) {
        return LauncherError(Kind::Missing);
    }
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
    // The canonical path names no link; one put there since is refused like any other
    // non-regular file, and what is read is what was checked.
    auto opened = files::RegularFile::open(prompt.string(), files::Links::Refused);
    if (const auto* problem = std::get_if<files::FileProblem>(&opened)) {
        switch (*problem) {
        case files::FileProblem::Missing:
            return LauncherError(Kind::Missing);
        case files::FileProblem::NotRegular:
        case files::FileProblem::Link:
            return LauncherError(Kind::Outside);
        default: {
            std::uintmax_t size = fs::file_size(prompt, ec);
            return LauncherError(!ec && size > prompt_limit() ? Kind::TooLong : Kind::NotAPrompt);
        }
        }
    }
    files::RegularFile& file = std::get<files::RegularFile>(opened);
    std::uintmax_t size = file.size();
    std::optional<std::string> start = first_two_bytes(file.fd());
    if (size > prompt_limit()) {
        return LauncherError(Kind::TooLong);
    }
    if (!start || size == 0 || *start != "# ") {
        return LauncherError(Kind::NotAPrompt);
    }
    return prompt.string();
}

} // namespace tramil
