// What the panel server says about the build it runs: its answer to api/version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

inline constexpr std::string_view VERSION_PATH = "api/version";

struct Served {
    std::string code;                   // the panel build the server runs
    std::optional<std::string> version; // that build's human version
    std::optional<std::string> run;     // the server process run; new at every server start
    std::optional<bool> settled;        // false while the server has not settled on its build

    // Absent counts as settled.
    bool is_settled() const { return settled.value_or(true); }
};

// An object with `code` (required) and the optional `version`, `run` and `settled`, other members
// ignored; or the four values as an array in that order. A null optional member counts as
// absent. Anything else (malformed JSON, a wrong type, a repeated member, a missing code) gives
// nothing.
std::optional<Served> parse_served(std::string_view document);

} // namespace tramil
