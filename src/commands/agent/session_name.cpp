/*
 * Decides whether a file name is a valid session name and which agent it selects. session_agent
 * checks the length, extension and stamp, then that the bytes are ASCII, and finally compares what
 * lies between stamp and extension with each agent's tool name, leaving the remainder to is_slug.
 */
#include "commands/agent/session_name.hpp"

namespace tramil {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_slug_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z');
}

// "dddd-dd-dd-dddddd-"
bool is_stamp(std::string_view text) {
    constexpr std::string_view shape = "dddd-dd-dd-dddddd-";
    if (text.size() < shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // Checks digits, not dates: 9999-99-99-999999- passes.
        if (shape[i] == 'd' ? !is_digit(text[i]) : text[i] != '-') {
            return false;
        }
    }
    return true;
}

bool is_slug(std::string_view text) {
    if (text.empty() || text.front() == '-' || text.back() == '-') {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-') {
            // i - 1 cannot wrap, because a leading hyphen was refused above.
            if (text[i - 1] == '-') {
                return false;
            }
        } else if (!is_slug_char(text[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Agent> session_agent(std::string_view name) {
    constexpr std::string_view extension = ".md";
    constexpr std::size_t stamp_size = 18;
    if (name.size() > SESSION_NAME_MAX || !name.ends_with(extension) || !is_stamp(name)) {
        return std::nullopt;
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return std::nullopt;
        }
    }
    // The unsigned subtraction below needs at least 18 + 3 = 21 bytes.
    if (name.size() < stamp_size + extension.size()) {
        return std::nullopt;
    }
    // For 2025-03-14-091500-claude-guion-del-video.md, 43 bytes long, this is the 22 bytes
    // claude-guion-del-video, and the slug is guion-del-video.
    std::string_view rest = name.substr(stamp_size, name.size() - stamp_size - extension.size());
    for (Agent agent : {Agent::Claude, Agent::Codex}) {
        std::string_view tool = agent_tool_name(agent);
        if (rest.size() > tool.size() && rest.starts_with(tool) && rest[tool.size()] == '-' &&
            is_slug(rest.substr(tool.size() + 1))) {
            return agent;
        }
    }
    return std::nullopt;
}

} // namespace tramil
