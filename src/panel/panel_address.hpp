// Where the panel is: the built-in default or the PANEL_URL override, checked and normalized once
// at start-up; the address of the embedded boot page; and the origin test shared by the window
// policy, the boot controller, the watchdog and the panel commands.
#pragma once

#include "base/result.hpp"
#include "platform/url/url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

inline constexpr std::string_view DEFAULT_PANEL_URL = "http://localhost:3460";
inline constexpr std::string_view BOOT_PAGE_URL = "tramil://localhost/";

// A valid, normalized address, or the rejection whose message refuses PANEL_URL in Spanish.
struct PanelAddress {
    Result<url::Url> value;

    bool valid() const { return value.ok(); }
    const url::Url* url() const { return value ? &*value : nullptr; }
    const std::string* message() const { return value ? nullptr : &value.error().message; }
};

struct ResolvedPanel {
    PanelAddress address;
    bool is_default = true; // meaningless when the address is invalid
};

// Resolution from a raw environment value (nullopt: unset or not valid Unicode).
ResolvedPanel resolve_panel_address(std::optional<std::string_view> panel_url);
// Resolution from the environment variable PANEL_URL.
ResolvedPanel resolve_panel_address_from_env();

// PANEL_URL as it stands in the environment now, when set and valid UTF-8.
std::optional<std::string> read_panel_url_env();

// Scheme, host and port (a missing port counts as the scheme's default) are equal, and the first
// URL has a host.
bool same_origin(const url::Url& first, const url::Url& second);

// A valid address as shown to people: its serialization without trailing slashes.
std::string display_address(const url::Url& address);

// The address as shown to people: a valid address without its trailing slashes; for an invalid
// one the raw PANEL_URL read again (empty when unset or not valid Unicode).
std::string address_text(const PanelAddress& address);

// The parsed boot page address; a failure is an internal fault ("local url").
url::Url boot_page_url();

} // namespace tramil
