// The open_agent command: starts a coding agent (Claude Code or Codex) in Terminal on a session
// prompt that the panel prepared, through a self-deleting launcher.
#pragma once

#include "commands/agent/launch_argument.hpp"
#include "commands/shell_env.hpp"
#include "desktop/desktop.hpp"
#include "panel/panel_address.hpp"

#include <string>
#include <string_view>

namespace tramil {

inline constexpr std::string_view OPEN_AGENT = "open_agent";
inline constexpr std::string_view AGENT_TITLE = "Producir vídeos";

// The flag that starts the agent without its permission prompts.
std::string_view bypass_flag(Agent agent);

// Runs the command for a call; `panel` is the panel address in force. Blocks while the shell is
// probed and while Terminal is asked to open the launcher.
desktop::Reply open_agent(const PanelAddress& panel, const desktop::CommandCall& call);

// The same for an already decoded argument, as the checks after decoding see it.
desktop::Reply open_agent(const PanelAddress& panel, std::string_view caller_url,
                          const Launch& launch);

} // namespace tramil
