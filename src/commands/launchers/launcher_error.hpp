// Why a Terminal command refused a request: the name goes to the log, the message to the panel.
#pragma once

#include "commands/shell_env.hpp"

#include <string>

namespace tramil {

class LauncherError {
  public:
    enum class Kind {
        Name,
        Missing,
        Outside,
        NotAPrompt,
        TooLong,
        Path,
        NoWorkDir,
        NotInstalled,
        Alias,
        NoProject,
        NoNpm,
    };

    // Any kind but NotInstalled, which needs its agent.
    explicit LauncherError(Kind kind) : kind_(kind) {}
    static LauncherError not_installed(Agent agent) {
        return LauncherError(Kind::NotInstalled, agent);
    }

    Kind kind() const { return kind_; }
    Agent agent() const { return agent_; } // meaningful for NotInstalled only

    // "Path", "NotInstalled(Claude)", …
    std::string name() const;
    // The Spanish sentence the panel shows.
    std::string message() const;

    friend bool operator==(const LauncherError&, const LauncherError&) = default;

  private:
    LauncherError(Kind kind, Agent agent) : kind_(kind), agent_(agent) {}
    Kind kind_;
    Agent agent_ = Agent::Claude;
};

} // namespace tramil
