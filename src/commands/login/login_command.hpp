// The open_login command: runs the panel project's `login` script for a TikTok account alias in
// Terminal, through a self-deleting launcher.
#pragma once

#include "commands/command_args.hpp"
#include "desktop/desktop.hpp"
#include "panel/panel_address.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tramil {

inline constexpr std::string_view OPEN_LOGIN = "open_login";
inline constexpr std::size_t ALIAS_MAX = 40;
inline constexpr std::string_view LOGIN_REPLY =
    "Terminal abierto: entra en TikTok en el navegador.";

struct Login {
    std::string alias;
};

// The `login` member of the call's arguments: {"alias": text} or [alias].
Result<Login> decode_login(std::string_view args_json);

// 1 to 40 characters of lowercase ASCII letters, digits, '-' and '_', the first a letter or digit.
bool is_valid_alias(std::string_view alias);

desktop::Reply open_login(const PanelAddress& panel, const desktop::CommandCall& call);
desktop::Reply open_login(const PanelAddress& panel, std::string_view caller_url,
                          const Login& login);

} // namespace tramil
