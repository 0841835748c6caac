/*
 * Writes and removes the desktop entry that starts an executable with the session. The path and
 * the entry's text are computed without touching the disk. Enabling checks the executable and
 * builds the whole text first, then creates the folder, then replaces the file through a temporary
 * one, so a path that cannot be written is refused before the disk changes. System failures come
 * back as results that carry the errno value and a sentence to show.
 */
#include "desktop/gtk/autostart.hpp"

#include "base/identity.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tramil::desktop::gtk {
namespace {

// Arguments with any of these are quoted in an Exec key.
constexpr std::string_view EXEC_RESERVED = " \t\"'\\><~|&;$*?#()`";

// One argument of an Exec key: quoted when needed, with the quoting escapes, and then the
// escapes of a desktop entry string (backslash), and % doubled for the field codes.
std::string exec_argument(std::string_view argument) {
    // The quoting escapes go in first and the entry's string escapes second, because a reader
    // undoes them in the opposite order. /opt/a$b first becomes "/opt/a\$b" with its quotes, and
    // the second pass doubles the backslash to give "/opt/a\\$b".
    std::string word;
    bool quote = argument.find_first_of(EXEC_RESERVED) != std::string_view::npos;
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            word += '\\';
        }
        word += c;
    }
    if (quote) {
        word = "\"" + word + "\"";
    }
    std::string value;
    for (char c : word) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            // A single % would be read as the start of a field code. It does not call for quotes,
            // so /opt/50%/x becomes /opt/50%%/x.
            value += "%%";
        } else {
            value += c;
        }
    }
    return value;
}

// A desktop entry string: backslashes doubled (the entry holds no line breaks).
std::string entry_string(std::string_view text) {
    // Serves TryExec, which holds a plain path and not a command line, so spaces, quotes and %
    // stay as they are.
    std::string value;
    for (char c : text) {
        value += c;
        if (c == '\\') {
            value += c;
        }
    }
    return value;
}

std::string system_error(int error) {
    return std::strerror(error);
}

// Writes `text` to a new file beside `file` and renames it over `file`.
Result<void> write_replacing(const std::filesystem::path& file, const std::string& text) {
    // The temporary file is in the same folder because rename can only replace a file within one
    // file system. For /a/b.desktop the template is /a/.b.desktop.XXXXXX, and mkstemp writes the
    // name it chose back into this string for the rename and the unlink.
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX"));
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return system_failure(errno, system_error(errno));
    }
    std::string_view rest = text;
    // Keeps the first failure. The later steps run only while it is zero, except close, which has
    // to run in any case to release the descriptor.
    int error = 0;
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        // write may take fewer bytes than it was given; the loop goes on with what is left.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // mkstemp creates the file for its owner alone, so the usual reading permissions are set here.
    if (error == 0 && ::fchmod(fd, 0644) != 0) {
        error = errno;
    }
    // Flushed before the rename, so that a crash does not leave the final name on a file whose
    // contents never reached the disk.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
    }
    // The old entry is still intact at this point, and only the temporary file has to go. The code
    // was saved in error because unlink may change errno.
    if (error != 0) {
        ::unlink(temporary.c_str());
        return system_failure(error, system_error(error));
    }
    return {};
}

} // namespace

std::optional<std::filesystem::path> autostart_file(std::optional<std::string_view> home,
                                                    std::optional<std::string_view> config_home) {
    std::filesystem::path folder;
    // A relative or empty config_home is passed over, not resolved against the working directory.
    // With only a home of /home/u the folder is /home/u/.config.
    if (config_home && config_home->starts_with('/')) {
        folder = *config_home;
    } else if (home && !home->empty()) {
        folder = std::filesystem::path(*home) / ".config";
    } else {
        return std::nullopt;
    }
    return folder / "autostart" / (std::string(APPLICATION_ID) + ".desktop");
}

std::optional<std::string> autostart_entry(std::string_view executable) {
    // An empty path fails the first test too. A line break would end the key's line, and the rest
    // of the path would be read as a line of its own.
    if (!executable.starts_with('/') ||
        executable.find_first_of("\n\r") != std::string_view::npos) {
        return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           std::string(PRODUCT_NAME) +
           "\n"
           "Comment=Abre el panel de publicación al iniciar la sesión\n"
           "TryExec=" +
           entry_string(executable) +
           "\n"
           "Exec=" +
           exec_argument(executable) +
           "\n"
           "Icon=" +
           std::string(APPLICATION_ID) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Result<std::string> enable_autostart(const std::filesystem::path& file,
                                     std::string_view executable) {
    std::optional<std::string> entry = autostart_entry(executable);
    if (!entry) {
        return rejection("No se puede escribir la entrada de inicio: la ruta del ejecutable («" +
                         std::string(executable) + "») no cabe en ella.");
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        return system_failure(ec.value(), "No se pudo crear la carpeta " +
                                              file.parent_path().string() + ": " + ec.message() +
                                              ".");
    }
    if (Result<void> written = write_replacing(file, *entry); !written) {
        return system_failure(written.error().os_error, "No se pudo escribir " + file.string() +
                                                            ": " + written.error().message + ".");
    }
    return std::string(PRODUCT_NAME) + " se abrirá al iniciar la sesión: se ha escrito " +
           file.string() + ".";
}

Result<std::string> disable_autostart(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0) {
        // Copied at once, since building the messages may change errno.
        int error = errno;
        // Reached as well when the folder itself is missing. The state asked for already holds, so
        // this is a success with its own sentence.
        if (error == ENOENT) {
            return std::string(PRODUCT_NAME) + " no se abría al iniciar la sesión: no había " +
                   file.string() + ".";
        }
        return system_failure(error, "No se pudo borrar " + file.string() + ": " +
                                         system_error(error) + ".");
    }
    return std::string(PRODUCT_NAME) + " ya no se abrirá al iniciar la sesión: se ha borrado " +
           file.string() + ".";
}

} // namespace tramil::desktop::gtk
