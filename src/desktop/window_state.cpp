/*
 * Reads the window-state document, keeps what can be read of it, and writes it back. Loading and
 * saving both go through read_entries, which parses the file whole and, when that fails, cuts the
 * object into members so that one bad entry does not cost the others. Entries stay compact JSON
 * text under their labels until load turns one into a WindowState, so a save carries other
 * windows' entries along without interpreting them. Contents that cannot be split into members are
 * renamed aside. Each save reads the file again, merges its states in and replaces the file by a
 * rename.
 */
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
    // The type is checked first, so that only values held as signed 64-bit integers pass: 800
    // does, while 800.0 (a double) and "800" do not. The range check then makes the narrowing to
    // int lossless.
    if (value.type() != simdjson::dom::element_type::INT64 ||
        value.get_int64().get(number) != simdjson::SUCCESS || number < -WINDOW_COORDINATE_LIMIT ||
        number > WINDOW_COORDINATE_LIMIT) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// A JSON true or false; nothing for any other value, 0 and 1 included, so that the caller's
// default applies.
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
    // The one problem whose reason comes from the system's error number instead of a fixed text,
    // so it leaves the switch for the return below.
    case files::FileProblem::Unreadable:
        break;
    }
    return {std::nullopt, std::strerror(system_error)};
}

Error os_failure(int error) {
    return system_failure(error, std::strerror(error));
}

// Writes `text` to a new file beside `path` and renames it over `path`.
Result<void> replace_file(const fs::path& path, const std::string& text) {
    // mkostemp replaces the six X's in place, so this string holds the real name afterwards. Being
    // in the same folder keeps the later rename within one file system, where it swaps the files
    // in one step.
    std::string temporary = path.string() + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return os_failure(errno);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal arrived before any byte was written: the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The error is taken before close and unlink, either of which may overwrite errno.
            Error error = os_failure(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return error;
        }
        // write may accept fewer bytes than it was offered; the next round goes on from the first
        // one not yet written.
        written += static_cast<std::size_t>(n);
    }
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file. close is checked too, since it can report a late write error.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        Error error = os_failure(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    // Up to this point the old file is untouched, so a failure in any earlier step leaves the
    // previous state in place.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        Error error = os_failure(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

// Follows a JSON text one character at a time and tells which stand outside its strings.
class OutsideStrings {
  public:
    // Whether `c`, the next character, stands outside every string (a quote that opens or
    // closes one does not).
    bool next(char c) {
        // The character after a backslash is consumed without being looked at: in `"a\"b"` the
        // middle quote does not end the string, and the last one does.
        if (escaped_) {
            escaped_ = false;
        } else if (in_string_) {
            escaped_ = c == '\\';
            in_string_ = c != '"';
        } else if (c == '"') {
            in_string_ = true;
        } else {
            return true;
        }
        return false;
    }

  private:
    bool in_string_ = false;
    bool escaped_ = false;
};

} // namespace

// Each opening bracket outside strings goes one deeper and the greatest depth is kept:
// `{"a":[1,{}]}` gives 3 and `"[["` gives 0. The kinds of bracket are not matched against each
// other, and a surplus closing one is ignored so that the unsigned depth cannot wrap below zero.
std::size_t json_nesting_depth(std::string_view json) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    OutsideStrings strings;
    for (char c : json) {
        if (!strings.next(c)) {
            continue;
        }
        if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Cuts the text at the commas of the outer level: `{"a":1,"b":[2,3]}` gives `"a":1` and
// `"b":[2,3]`, because the comma in the list stands at depth 1. The views point into `text`, which
// must outlive them. A member that is not a valid label and value still passes here; parsing it is
// the caller's task.
std::optional<std::vector<std::string_view>> object_members(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) {
        ++i;
    }
    if (i == text.size() || text[i] != '{') {
        return std::nullopt;
    }
    std::vector<std::string_view> members;
    // Where the current member begins: just past the opening brace, later just past each comma.
    std::size_t start = ++i;
    std::size_t depth = 0; // inside the member's value
    OutsideStrings strings;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (!strings.next(c)) {
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Only brackets opened inside a value are closed here. At depth 0 a `}` goes on to the
            // next branch, where it ends the object.
            --depth;
        } else if (depth == 0 && (c == ',' || c == '}')) {
            std::string_view member = text.substr(start, i - start);
            // A blank stretch is accepted in one case, a closing brace with no member before it,
            // so that `{}` gives an empty list and not a failure.
            bool blank = member.find_first_not_of(" \t\n\r") == std::string_view::npos;
            if (!blank) {
                members.push_back(member);
            } else if (c == ',' || !members.empty()) {
                return std::nullopt; // an empty member: `{,}` or `{"a":1,}`
            }
            start = i + 1;
            if (c == '}') {
                // Only white space may follow the closing brace: `{} x` is not one object.
                for (++i; i < text.size(); ++i) {
                    if (!is_space(text[i])) {
                        return std::nullopt;
                    }
                }
                return members;
            }
        } else if (c == ']') {
            // At depth 0 this closes a list that was never opened.
            return std::nullopt;
        }
    }
    return std::nullopt; // cut short
}

namespace {

// The label of a member written `"label": value`, when that much can be read.
std::optional<std::string> member_label(std::string_view member) {
    std::size_t open = member.find('"');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    for (std::size_t i = open + 1; i < member.size(); ++i) {
        if (member[i] == '\\') {
            // Steps over the escaped character too, so that `\"` does not end the label.
            ++i;
        } else if (member[i] == '"') {
            simdjson::dom::parser parser;
            simdjson::dom::element label;
            std::string_view text;
            if (json::parse(parser, member.substr(open, i + 1 - open), label) ||
                label.get_string().get(text) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            // Copied because `text` points into the parser's memory, which goes away with this
            // scope.
            return std::string(text);
        }
    }
    return std::nullopt;
}

// Stores one member under its label, replacing an earlier one. A value over either limit also
// erases the earlier one: when a label is given twice and the last value is too large, keeping the
// first would bring back a value that the document had replaced.
void add_entry(WindowStateEntries& entries, std::string_view label, simdjson::dom::element value) {
    // The limits are measured on this compact form, so white space in the file does not count
    // against an entry.
    std::string entry = simdjson::to_string(value);
    if (entry.size() > FOREIGN_ENTRY_MAX_BYTES ||
        json_nesting_depth(entry) > FOREIGN_ENTRY_MAX_DEPTH) {
        entries.erase(std::string(label));
        return;
    }
    entries.insert_or_assign(std::string(label), std::move(entry));
}

// The entries of an object that cannot be read whole, one member at a time; nothing when its
// members cannot even be told apart.
std::optional<WindowStateEntries> readable_members(std::string_view text,
                                                   std::vector<std::string>* dropped) {
    auto members = object_members(text);
    if (!members) {
        return std::nullopt;
    }
    WindowStateEntries entries;
    // Shared by all the members: each parse invalidates the elements of the one before, which is
    // fine because add_entry copies the label and the value's text.
    simdjson::dom::parser parser;
    for (std::string_view member : *members) {
        // Braces make the member a document of its own, which confines a parse error to it.
        std::string alone = "{" + std::string(member) + "}";
        simdjson::dom::element root;
        simdjson::dom::object object;
        simdjson::error_code error = json::parse(parser, alone, root);
        if (!error) {
            error = root.get_object().get(object);
        }
        if (error) {
            if (dropped != nullptr) {
                auto label = member_label(member);
                dropped->push_back((label ? "«" + log::bounded_value(*label) + "»"
                                          : std::string("sin nombre legible")) +
                                   ": " + simdjson::error_message(error));
            }
            continue;
        }
        // Goes round once, since the text was cut at every comma of the outer level.
        for (auto [label, value] : object) {
            add_entry(entries, label, value);
        }
    }
    return entries;
}

} // namespace

// Parses the text whole first and splits it only when that fails. `dropped` is filled only on the
// second path, so entries left out for their size or depth are not reported there; `why` is
// written only when nothing is returned.
std::optional<WindowStateEntries> read_window_state_entries(std::string_view text, std::string* why,
                                                            std::vector<std::string>* dropped) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (auto error = json::parse(parser, text, root)) {
        if (auto entries = readable_members(text, dropped)) {
            return entries;
        }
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
        add_entry(entries, label, value);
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
    // Other keys are ignored. A later value of the wrong kind also replaces an earlier good one:
    // after `"width":800,"width":"x"` the width is absent and the entry is refused.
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
    // The coordinate limit is symmetric for the sake of `x` and `y`, so zero and negative sizes
    // get through it and are refused here.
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
    // The keys must stay the ones window_state_of looks for; note `decorations` for the field
    // `decorated`.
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
    // An explicit object, so that an empty map is written as `{}` and not as `null`.
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [label, entry] : entries) {
        // Entries are small and shallow, so parsing and writing them back stays cheap.
        nlohmann::json value = nlohmann::json::parse(entry, nullptr, false);
        // With exceptions turned off, a text that does not parse gives a discarded value; that
        // entry is left out and the rest are written.
        if (!value.is_discarded()) {
            document[label] = std::move(value);
        }
    }
    // No indentation (-1), and bytes that are not UTF-8 are replaced, where the default handler
    // would throw.
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

WindowStateFile::WindowStateFile(fs::path folder) : folder_(std::move(folder)) {}

// More than a read: a file that cannot be used is renamed as a side effect, although the method is
// const. Because save calls this before it writes, unusable contents are moved out of the way
// first.
WindowStateEntries WindowStateFile::read_entries(bool report_dropped) const {
    FileRead read = read_state_file(path());
    // Starts as the reason the file could not be read; when there are bytes that cannot be used,
    // the parser's reason takes its place.
    std::string why = read.why;
    if (read.bytes) {
        std::vector<std::string> dropped;
        if (auto entries = read_window_state_entries(*read.bytes, &why, &dropped)) {
            for (const std::string& entry : dropped) {
                if (report_dropped) {
                    log::log_line(std::string("ventana: ") + WINDOW_STATE_FILE +
                                  ": se deja fuera una entrada que no se puede leer (" + entry +
                                  "); las demás se conservan");
                }
            }
            return std::move(*entries);
        }
    } else if (why.empty()) {
        return {}; // no file yet
    }
    std::error_code ec;
    // Replaces a file set aside earlier, so only the latest is kept. A symbolic link is renamed
    // itself and its target stays where it is. The error code form reports a failure instead of
    // throwing, and the caller starts from the defaults either way.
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
    if (!folder_.is_absolute()) {
        return std::nullopt;
    }
    WindowStateEntries entries = read_entries(/*report_dropped=*/true);
    auto found = entries.find(label);
    if (found == entries.end()) {
        return std::nullopt;
    }
    // An entry that is there but unusable gives nothing, just as an absent one does.
    return window_state_of(found->second);
}

Result<void> WindowStateFile::save(const std::map<std::string, WindowState>& states) const {
    // Reported as success: having nowhere to keep the state is not an error for the caller.
    if (!folder_.is_absolute()) {
        return {};
    }
    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(folder_, ec);
    if (ec) {
        return system_failure(ec.value(), ec.message());
    }
    // What load said of the entries left out holds for this run; they go with this save.
    WindowStateEntries entries = read_entries(/*report_dropped=*/false);
    // Only the labels in `states` are overwritten; the other entries stay as they were read.
    for (const auto& [label, state] : states) {
        entries.insert_or_assign(label, window_state_entry(state));
    }
    return replace_file(path(), write_window_state_entries(entries));
}

} // namespace tramil::desktop
