/*
 * Derives the user's folders from HOME and turns the JSON record kept there into a Note, where an
 * unusable member is replaced by its default or left empty. A read goes from the path in the
 * support folder through a size-limited file read to the parser, and then to a check of each
 * member. The lookups at the end repeat that path and keep no copy of the record between calls.
 */
#include "panel/installation_record.hpp"

#include "base/environment.hpp"
#include "base/identity.hpp"
#include "platform/files/regular_file.hpp"
#include "platform/json/optional_string.hpp"
#include "platform/json/parse.hpp"
#include "platform/json/record.hpp"

#include <array>
#include <cstdlib>
#include <simdjson.h>

namespace tramil {
namespace {

// The five members in record order, which is also the order of the array form.
enum Field : std::size_t { Service, Library, Project, Workdir, Sessions, FieldCount };
// Must stay in the order of Field: the position of a name here is the index under which its value
// is stored and later looked up.
constexpr std::array<std::string_view, FieldCount> FIELD_NAMES = {"service", "library", "project",
                                                                  "workdir", "sessions"};

// A real record is a few hundred bytes; anything much larger is not one.
constexpr std::size_t INSTALLATION_RECORD_MAX_BYTES = 1 << 20;

using RawRecord = std::array<std::optional<std::string>, FieldCount>;

std::optional<RawRecord> parse_record(std::string_view document) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (json::parse(parser, document, root) != simdjson::SUCCESS) {
        return std::nullopt; // malformed, trailing text, or not UTF-8
    }
    RawRecord raw;
    auto take = [&raw](std::size_t field, simdjson::dom::element value) {
        return json::read_optional_string(value, raw[field]);
    };
    // A refusal here discards the whole record, not one member, so the caller ends up with
    // defaults throughout.
    if (!json::read_record(root, FIELD_NAMES, take)) {
        return std::nullopt;
    }
    return raw;
}

bool is_label_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The limit is inclusive, and neither slash nor space is allowed: "panel.ui" passes, "a/b" and "mi
// panel" do not.
bool is_usable_label(const std::string& label) {
    if (label.empty() || label.size() > SERVICE_LABEL_MAX) {
        return false;
    }
    for (char c : label) {
        if (!is_label_character(c)) {
            return false;
        }
    }
    return true;
}

// Looks at the first character only, not at the disk: "/srv/x" is kept, while "srv/x", "~/x" and
// an empty string give nothing.
std::optional<std::string> absolute_or_nothing(const std::optional<std::string>& path) {
    if (path && !path->empty() && path->front() == '/') {
        return path;
    }
    return std::nullopt;
}

} // namespace

std::string join_path(std::string_view folder, std::string_view component) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') {
        joined += '/';
    }
    joined += component;
    return joined;
}

UserFolders user_folders_for(std::string_view home) {
    std::string support = join_path(join_path(home, "Library/Application Support"), APPLICATION_ID);
    return UserFolders{std::string(home), std::move(support)};
}

std::optional<UserFolders> user_folders() {
    const std::optional<std::string>& home = environment().home;
    if (!home) {
        return std::nullopt;
    }
    return user_folders_for(*home);
}

std::string default_service_label() {
    return std::string(APPLICATION_ID) + ".ui";
}

Note resolve_installation_record(std::string_view home, std::optional<std::string_view> document) {
    UserFolders folders = user_folders_for(home);
    RawRecord raw;
    // A missing document and one that does not parse both leave `raw` with empty members, so the
    // code below treats them alike.
    if (document) {
        if (auto parsed = parse_record(*document)) {
            raw = std::move(*parsed);
        }
    }
    Note note;
    // Each member is judged on its own: with service "mi panel" and library "/srv/canales", the
    // label falls back to the default and the library is kept.
    note.service =
        raw[Service] && is_usable_label(*raw[Service]) ? *raw[Service] : default_service_label();
    note.library = absolute_or_nothing(raw[Library]).value_or(join_path(home, "Documents/Tramil"));
    // These two have no default, so a relative path ends as nothing.
    note.project = absolute_or_nothing(raw[Project]);
    note.workdir = absolute_or_nothing(raw[Workdir]);
    note.sessions =
        absolute_or_nothing(raw[Sessions]).value_or(join_path(folders.support, "sesiones"));
    return note;
}

Note read_installation_record(std::string_view home) {
    std::string path = join_path(user_folders_for(home).support, INSTALLATION_RECORD_FILE);
    std::optional<std::string> document =
        files::read_regular_file_or_nothing(path, INSTALLATION_RECORD_MAX_BYTES);
    // The view points into `document`, which stays alive until the call returns; the Note holds
    // its own strings.
    return resolve_installation_record(home, document ? std::optional<std::string_view>(*document)
                                                      : std::nullopt);
}

std::optional<std::string> library_root() {
    auto folders = user_folders();
    if (!folders) {
        return std::nullopt;
    }
    return read_installation_record(folders->home).library;
}

std::string service_label() {
    auto folders = user_folders();
    if (!folders) {
        return default_service_label();
    }
    return read_installation_record(folders->home).service;
}

} // namespace tramil
