/*
 * Reads the restart count from the environment and writes it for the next process; text that is no
 * usable count reads as 0, as in a first start.
 */
#include "watchdog/restarts.hpp"

#include "base/environment.hpp"
#include "platform/text/unicode.hpp"

#include <charconv>
#include <string>

namespace tramil {

std::uint32_t parse_restarts(std::optional<std::string_view> raw) {
    if (!raw || !text::is_valid_utf8(*raw)) {
        return 0;
    }
    std::string_view digits = text::trim_white_space(*raw);
    // Drops one sign only: "+2" gives 2, while "++2" fails the digit check below.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return 0;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    std::uint32_t count = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // 4294967295 still fits; 4294967296 is out of range and gives 0.
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return 0;
    }
    return count;
}

std::uint32_t read_restarts() {
    const std::optional<std::string>& value = environment().restarts;
    return parse_restarts(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::vector<std::string> restart_environment(std::uint32_t count) {
    return environment_with(RESTARTS_VARIABLE, std::to_string(count));
}

} // namespace tramil
