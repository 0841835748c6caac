// The count of automatic restarts in a chain of processes, carried from one process to the next
// in the environment variable TRAMIL_RESTARTS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramil {

inline constexpr const char* RESTARTS_VARIABLE = "TRAMIL_RESTARTS";

// The count a raw value stands for: trimmed, decimal digits with an optional leading `+`. Unset,
// empty, a lone sign, any other character, invalid UTF-8 or a value beyond 32 bits give 0.
std::uint32_t parse_restarts(std::optional<std::string_view> raw);

// The count in this process's environment, by the rules above.
std::uint32_t read_restarts();

// The environment for the copy a restart starts: this process's, with TRAMIL_RESTARTS = `count`.
std::vector<std::string> restart_environment(std::uint32_t count);

} // namespace tramil
