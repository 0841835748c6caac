// The toolkit and the web engine take their own texts (buttons, file choosers, form validation)
// from their translations through the C library's message locale. These are the changes to the
// environment that make those texts Spanish whatever the user's locale, applied to Tramil's own
// processes (the application and the web engine's helpers) and kept from the programs it starts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramil::desktop::gtk {

// Set `name` to `value`, or remove it when there is no value.
struct VariableChange {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const VariableChange&) const = default;
};

inline constexpr std::string_view SPANISH_LANGUAGE = "es_ES:es";
// Present on every system; a message locale other than C, so that LANGUAGE is honoured.
inline constexpr std::string_view FALLBACK_LOCALE = "C.UTF-8";

// From the environment's "NAME=value" entries (the first of repeated names counts), and whether
// the C library can load a locale of a given name: LANGUAGE becomes Spanish unless it already
// asks for Spanish first; the message locale is kept when it can be loaded and is not C or POSIX,
// else it becomes C.UTF-8; LC_ALL, which would override it, is spread into LANG (the other
// categories keep what LC_ALL gave them); a category whose locale cannot be loaded (which would
// make the whole locale fall back to C) falls back to C.UTF-8.
std::vector<VariableChange>
spanish_messages_changes(const std::vector<std::string>& variables,
                         const std::function<bool(std::string_view)>& locale_exists);

// Applies those changes to this process's environment, for itself and the programs that inherit
// it as its own (the programs Tramil starts get the user's values back). Call before any other
// thread runs.
void use_spanish_messages();

// The C library's locale for messages and characters set from that environment, so that its
// descriptions of system errors (strerror) are Spanish and in UTF-8; what the toolkit does when
// it starts, for the paths that answer without it.
void set_messages_locale();

} // namespace tramil::desktop::gtk
