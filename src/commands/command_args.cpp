#include "commands/command_args.hpp"

namespace tramil {

std::string invalid_arguments_text(std::string_view command, std::string_view detail) {
    return "invalid arguments for " + std::string(command) + ": " + std::string(detail);
}

std::optional<std::string> string_of(simdjson::dom::element value) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return std::string(text);
}

} // namespace tramil
