#include "commands/launchers/launcher_files.hpp"

#include "commands/shell_env.hpp"
#include "platform/text/unicode.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tramil {
namespace {

Error os_error(int error) {
    return system_failure(error, std::strerror(error));
}

Error last_os_error() {
    return os_error(errno);
}

// The extension of a file name: what follows its last dot, unless that dot is the first
// character (".command" has none).
std::string_view extension_of(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return name;
    }
    return name.substr(0, dot);
}

// Creates the folder and its missing parents with mode 0700, whatever the file-creation mask;
// existing folders are left as they are.
Result<void> create_private_folders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string prefix = folder.substr(0, slash);
        if (!prefix.empty() && prefix.back() != '/') {
            if (::mkdir(prefix.c_str(), 0700) == 0) {
                if (::chmod(prefix.c_str(), 0700) != 0) {
                    return last_os_error();
                }
            } else if (errno != EEXIST) {
                return last_os_error();
            }
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return last_os_error();
    }
    if (!S_ISDIR(info.st_mode)) {
        return os_error(ENOTDIR);
    }
    return {};
}

std::chrono::system_clock::time_point modification_time(const struct stat& info) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Removes regular .command and .terminal files modified more than a day before `now`. Links are
// never followed; every failure leaves its entry alone.
void sweep_stale_files(const std::string& folder, std::chrono::system_clock::time_point now) {
    int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        return;
    }
    DIR* listing = ::fdopendir(folder_fd);
    if (listing == nullptr) {
        ::close(folder_fd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        std::string_view extension = extension_of(name);
        if (extension != "command" && extension != "terminal") {
            continue;
        }
        struct stat info {};
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        auto modified = modification_time(info);
        if (modified <= now && now - modified > LAUNCHER_STALE_AGE) {
            ::unlinkat(folder_fd, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

Result<void> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_os_error();
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Writes `text`, sets `mode` whatever the file-creation mask made of it, and closes the file.
Result<void> write_and_close(int fd, std::string_view text, mode_t mode) {
    Result<void> written = write_all(fd, text);
    if (written && ::fchmod(fd, mode) != 0) {
        written = last_os_error();
    }
    if (::close(fd) != 0 && written && errno != EINTR) {
        written = last_os_error();
    }
    return written;
}

bool is_acceptable_launcher_path(std::string_view path) {
    if (path.empty() || path.front() != '/' || !text::is_valid_utf8(path) ||
        has_control_character(path)) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < path.size()) {
        auto c = text::decode_utf8(path, pos);
        if (!c || (*c != U' ' && text::is_white_space(*c))) {
            return false;
        }
    }
    std::string_view name = path.substr(path.rfind('/') + 1);
    return !name.empty() && name != "." && name != "..";
}

// The launcher path written as one double-quoted shell word without spaces: `"`, `$`, backquote
// and backslash are escaped, and each space becomes ${IFS%??}, which the shell expands to one.
std::string double_quoted_word(std::string_view path) {
    std::string word = "\"";
    for (char c : path) {
        if (c == '"' || c == '$' || c == '`' || c == '\\') {
            word += '\\';
            word += c;
        } else if (c == ' ') {
            word += "${IFS%??}";
        } else {
            word += c;
        }
    }
    word += '"';
    return word;
}

std::string xml_escaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string launchers_folder(const UserFolders& folders) {
    return join_path(folders.support, "lanzadores");
}

std::string launcher_file_name(std::chrono::system_clock::time_point request_time, int attempt) {
    auto since_epoch = request_time.time_since_epoch();
    long long milliseconds =
        since_epoch.count() < 0
            ? 0
            : std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return "producir-" + std::to_string(milliseconds) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(attempt) + ".command";
}

Result<std::string> write_launcher(const std::string& folder, std::string_view script,
                                   std::chrono::system_clock::time_point request_time) {
    if (Result<void> created = create_private_folders(folder); !created) {
        return std::move(created).error();
    }
    if (::chmod(folder.c_str(), 0700) != 0) {
        return last_os_error();
    }
    sweep_stale_files(folder, request_time);
    for (int attempt = 0; attempt < LAUNCHER_ATTEMPTS; ++attempt) {
        std::string path = join_path(folder, launcher_file_name(request_time, attempt));
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return last_os_error();
        }
        if (Result<void> written = write_and_close(fd, script, 0700); !written) {
            return std::move(written).error();
        }
        return path;
    }
    return system_failure(EEXIST, "no free launcher name");
}

std::string terminal_settings_document(std::string_view launcher_path) {
    std::string_view stem = stem_of(launcher_path.substr(launcher_path.rfind('/') + 1));
    std::string command = "/bin/sh -c exec${IFS%??}" + double_quoted_word(launcher_path);
    std::string document;
    auto line = [&document](std::string_view text) {
        document += text;
        document += '\n';
    };
    line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    line(R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" )"
         R"("http://www.apple.com/DTDs/PropertyList-1.0.dtd">)");
    line(R"(<plist version="1.0"><dict>)");
    line("<key>name</key><string>" + xml_escaped(stem) + "</string>");
    line("<key>type</key><string>Window Settings</string>");
    line("<key>ProfileCurrentVersion</key><real>2.07</real>");
    line("<key>CommandString</key><string>" + xml_escaped(command) + "</string>");
    line("<key>RunCommandAsShell</key><true/>");
    line("<key>shellExitAction</key><integer>2</integer>");
    line("</dict></plist>");
    return document;
}

Result<std::string> write_terminal_settings(const std::string& launcher_path) {
    if (!is_acceptable_launcher_path(launcher_path)) {
        return system_failure(EINVAL, "launcher path");
    }
    std::size_t slash = launcher_path.rfind('/');
    std::string settings_path = launcher_path.substr(0, slash + 1) +
                                std::string(stem_of(launcher_path.substr(slash + 1))) + ".terminal";
    int fd = ::open(settings_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return last_os_error();
    }
    if (Result<void> written = write_and_close(fd, terminal_settings_document(launcher_path), 0600);
        !written) {
        return std::move(written).error();
    }
    return settings_path;
}

} // namespace tramil
