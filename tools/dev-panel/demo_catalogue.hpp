// What the demo library holds: its channels, their videos, the networks each video goes to, the
// session prompts and the account alias the page offers. Fixed, so that every start of the
// substitute panel serves the same library.
#pragma once

#include <span>
#include <string_view>

namespace tramil::dev_panel {

struct DemoVideo {
    std::string_view file; // file name inside the channel folder
    std::string_view slug;
    std::string_view title;
    std::span<const std::string_view> networks; // network keys, in byte order
};

struct DemoChannel {
    std::string_view name; // folder name under the library root
    std::span<const DemoVideo> videos;
};

std::span<const DemoChannel> demo_channels();

// Session prompt file names (date stamp, agent, slug) and their texts.
inline constexpr std::string_view CLAUDE_PROMPT = "2025-03-14-091500-claude-guion-de-prueba.md";
inline constexpr std::string_view CODEX_PROMPT = "2025-03-14-093000-codex-montaje-de-prueba.md";
inline constexpr std::string_view CLAUDE_PROMPT_TEXT =
    "# Guion de prueba\n\nEscribe el guion de un vídeo corto sobre el pan de masa madre.\n";
inline constexpr std::string_view CODEX_PROMPT_TEXT =
    "# Montaje de prueba\n\nPrepara la lista de planos del vídeo «En tren a Lisboa».\n";

// The alias the login button sends, and one that breaks the alias rule.
inline constexpr std::string_view LOGIN_ALIAS = "cuenta1";
inline constexpr std::string_view BAD_LOGIN_ALIAS = "Cuenta";

} // namespace tramil::dev_panel
