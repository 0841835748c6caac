#include "desktop/window_state.hpp"

#include "base/log.hpp"
#include "platform/files/regular_file.hpp"
#include "platform/json/parse.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tramil::desktop {
namespace {

namespace fs = std::filesystem;

// An integer member within the coordinate limit; nothing for any other value.
std::optional<int> coordinate(simdjson::dom::element value) {
    std::int64_t number = 0;
    if (value.type() != simdjson::dom::element_type::INT64 ||
        value.get_int64().get(number) != simdjson::SUCCESS || number < -WINDOW_COORDINATE_LIMIT ||
        number > WINDOW_COORDINATE_LIMIT) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

std::optional<bool> flag(simdjson::dom::element value) {
    bool on = false;
    if (value.get_bool().get(on) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return on;
}

// What reading the file gave: its bytes, nothing because there is no file, or the reason it
// cannot be read.
struct FileRead {
    std::optional<std::string> bytes;
    std::string why; // empty with no bytes: there is no file
};

FileRead read_state_file(const fs::path& path) {
    int system_error = 0;
    auto read = files::read_regular_file(path.string(), WINDOW_STATE_MAX_BYTES,
                                         files::Links::Refused, &system_error);
    if (auto* bytes = std::get_if<std::string>(&read)) {
        return {std::move(*bytes), {}};
    }
    switch (std::get<files::FileProblem>(read)) {
    case files::FileProblem::Missing:
        return {};
    case files::FileProblem::Link:
        return {std::nullopt, "es un enlace simbólico"};
    case files::FileProblem::NotRegular:
        return {std::nullopt, "no es un archivo normal"};
    case files::FileProblem::TooLarge:
        return {std::nullopt, "pasa de " + std::to_string(WINDOW_STATE_MAX_BYTES / 1024) + " KiB"};
    case files::FileProblem::Unreadable:
        break;
    }
    return {std::nullopt, std::strerror(system_error)};
}

// Writes `text` to a new file beside `path` and renames it over `path`.
std::optional<std::string> replace_file(const fs::path& path, const std::string& text) {
    std::string temporary = path.string() + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::string error = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    return std::nullopt;
}

} // namespace

std::size_t json_nesting_depth(std::string_view json) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<WindowStateEntries> read_window_state_entries(std::string_view text,
                                                            std::string* why) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (auto error = json::parse(parser, text, root)) {
        if (why != nullptr) {
            *why = std::string("no es JSON válido: ") + simdjson::error_message(error);
        }
        return std::nullopt;
    }
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) {
        if (why != nullptr) {
            *why = "no es un objeto JSON";
        }
        return std::nullopt;
    }
    WindowStateEntries entries;
    for (auto [label, value] : object) {
        std::string entry = simdjson::to_string(value);
        if (entry.size() > FOREIGN_ENTRY_MAX_BYTES ||
            json_nesting_depth(entry) > FOREIGN_ENTRY_MAX_DEPTH) {
            entries.erase(std::string(label));
            continue;
        }
        entries.insert_or_assign(std::string(label), std::move(entry));
    }
    return entries;
}

std::optional<WindowState> window_state_of(std::string_view entry) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::object object;
    if (json::parse(parser, entry, root) != simdjson::SUCCESS ||
        root.get_object().get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // A member given twice counts with its last value.
    std::optional<int> width, height, x, y;
    std::optional<bool> maximized, decorated, fullscreen;
    for (auto [key, value] : object) {
        if (key == "width") {
            width = coordinate(value);
        } else if (key == "height") {
            height = coordinate(value);
        } else if (key == "x") {
            x = coordinate(value);
        } else if (key == "y") {
            y = coordinate(value);
        } else if (key == "maximized") {
            maximized = flag(value);
        } else if (key == "decorations") {
            decorated = flag(value);
        } else if (key == "fullscreen") {
            fullscreen = flag(value);
        }
    }
    if (!width || !height || *width <= 0 || *height <= 0) {
        return std::nullopt;
    }
    WindowState state;
    state.width = *width;
    state.height = *height;
    if (x && y) {
        state.x = x;
        state.y = y;
    }
    state.maximized = maximized.value_or(false);
    state.decorated = decorated.value_or(true);
    state.fullscreen = fullscreen.value_or(false);
    return state;
}

std::string window_state_entry(const WindowState& state) {
    nlohmann::json entry = {{"width", state.width},
                            {"height", state.height},
                            {"maximized", state.maximized},
                            {"decorations", state.decorated},
                            {"fullscreen", state.fullscreen}};
    if (state.x && state.y) {
        entry["x"] = *state.x;
        entry["y"] = *state.y;
    }
    return entry.dump();
}

std::string write_window_state_entries(const WindowStateEntries& entries) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [label, entry] : entries) {
        // Entries are small and shallow, so parsing and writing them back stays cheap.
        nlohmann::json value = nlohmann::json::parse(entry, nullptr, false);
        if (!value.is_discarded()) {
            document[label] = std::move(value);
        }
    }
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

WindowStateFile::WindowStateFile(fs::path folder) : folder_(std::move(folder)) {}

WindowStateEntries WindowStateFile::read_entries() const {
    FileRead read = read_state_file(path());
    std::string why = read.why;
    if (read.bytes) {
        if (auto entries = read_window_state_entries(*read.bytes, &why)) {
            return std::move(*entries);
        }
    } else if (why.empty()) {
        return {}; // no file yet
    }
    std::error_code ec;
    fs::rename(path(), folder_ / WINDOW_STATE_SET_ASIDE, ec);
    if (ec) {
        log::log_line(std::string("ventana: ") + WINDOW_STATE_FILE + " no se puede leer (" + why +
                      ") ni apartar (" + ec.message() +
                      "); se empieza con los valores por defecto");
    } else {
        log::log_line(std::string("ventana: ") + WINDOW_STATE_FILE + " no se puede leer (" + why +
                      "); se aparta como " + WINDOW_STATE_SET_ASIDE +
                      " y se empieza con los valores por defecto");
    }
    return {};
}

std::optional<WindowState> WindowStateFile::load(const std::string& label) const {
    WindowStateEntries entries = read_entries();
    auto found = entries.find(label);
    if (found == entries.end()) {
        return std::nullopt;
    }
    return window_state_of(found->second);
}

std::optional<std::string>
WindowStateFile::save(const std::map<std::string, WindowState>& states) const {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) {
        return ec.message();
    }
    WindowStateEntries entries = read_entries();
    for (const auto& [label, state] : states) {
        entries.insert_or_assign(label, window_state_entry(state));
    }
    return replace_file(path(), write_window_state_entries(entries));
}

} // namespace tramil::desktop
