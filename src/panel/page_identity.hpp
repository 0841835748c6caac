// What the page in the window says about itself: its address, its load state, the panel-code,
// panel-version and panel-run meta tags, and the text of its hold function.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tramil {

// Evaluated in the page; answers [href, readyState, code, version, run, hold].
inline constexpr std::string_view HEALTH_SCRIPT =
    R"JS((() => { const m = (n) => document.querySelector(`meta[name="panel-${n}"]`)?.content ?? null; let hold = null; try { if (typeof window.__panelHold === 'function') hold = String(window.__panelHold()); } catch { hold = null; } return [location.href, document.readyState, m('code'), m('version'), m('run'), hold]; })())JS";

// The same answer with null for the hold, without calling the page's hold function: the panel's
// may ask its server synchronously, and its text matters only for a page that is to be reloaded.
inline constexpr std::string_view IDENTITY_SCRIPT =
    R"JS((() => { const m = (n) => document.querySelector(`meta[name="panel-${n}"]`)?.content ?? null; return [location.href, document.readyState, m('code'), m('version'), m('run'), null]; })())JS";

inline constexpr std::size_t META_VALUE_MAX_BYTES = 40;
inline constexpr std::size_t HOLD_MAX_CHARACTERS = 80;

struct PageIdentity {
    std::string href;
    std::string ready_state;
    // Each only when it is a usable meta value.
    std::optional<std::string> code;
    std::optional<std::string> version;
    std::optional<std::string> run;
    // At most its first 80 characters.
    std::optional<std::string> hold;

    bool holds_reload() const { return hold && !hold->empty(); }
};

// 1 to 40 bytes of ASCII letters, digits, '.', '-' and '+'.
bool is_usable_meta_value(std::string_view value);

// The first `count` characters (Unicode scalar values) of valid UTF-8.
std::string first_characters(std::string_view text, std::size_t count);

// The health script's answer (JSON text), or nothing when it is not its six-element array.
std::optional<PageIdentity> parse_page_identity(std::string_view answer);

} // namespace tramil
