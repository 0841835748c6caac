// The user folders and the installation record that the panel leaves in the application support
// folder. The record is read afresh at every use; every problem with it falls back to defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

inline constexpr std::string_view INSTALLATION_RECORD_FILE = "instalacion.json";
inline constexpr std::size_t SERVICE_LABEL_MAX = 120;

struct UserFolders {
    std::string home;    // HOME, verbatim
    std::string support; // home/Library/Application Support/<application id>
};

// The resolved record. `service`, `library` and `sessions` always hold a value.
struct Note {
    std::string service;
    std::string library;
    std::optional<std::string> project;
    std::optional<std::string> workdir;
    std::string sessions;
};

// `folder` and `component` joined by one `/` (none added when `folder` is empty or already ends
// with one).
std::string join_path(std::string_view folder, std::string_view component);

// The folders for a given home folder.
UserFolders user_folders_for(std::string_view home);

// The folders for the current HOME; nothing when HOME is unset.
std::optional<UserFolders> user_folders();

// The application identifier followed by ".ui".
std::string default_service_label();

// Resolves a record document (the bytes of instalacion.json, or nothing when it could not be
// read) for the given home folder.
Note resolve_installation_record(std::string_view home, std::optional<std::string_view> document);

// Reads instalacion.json under `home` and resolves it. Never fails.
Note read_installation_record(std::string_view home);

// The record's `library` for the current HOME; nothing when HOME is unset.
std::optional<std::string> library_root();

// The launchd label of the panel's agent: the record's `service` for the current HOME; the
// default label when HOME is unset.
std::string service_label();

} // namespace tramil
