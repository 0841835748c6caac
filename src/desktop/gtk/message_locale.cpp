/*
 * Computes the environment changes as a plain list first, from the variables and a locale test
 * passed in, and touches the process only when that list is applied. Setting the C library's
 * locale is a separate step that reads the environment, so it has to come after the changes to see
 * them.
 */
#include "desktop/gtk/message_locale.hpp"

#include "base/environment.hpp"
#include "platform/process/process.hpp"

#include <array>
#include <clocale>

namespace tramil::desktop::gtk {
namespace {

// The categories that LC_ALL overrides, LC_MESSAGES apart.
constexpr std::array<std::string_view, 11> OTHER_CATEGORIES = {
    "LC_CTYPE", "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",     "LC_MONETARY",       "LC_PAPER",
    "LC_NAME",  "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION",
};

std::optional<std::string> value_of(const std::vector<std::string>& variables,
                                    std::string_view name) {
    for (const std::string& entry : variables) {
        // The size test keeps entry[name.size()] in range, and the '=' stops LC_ALL from matching
        // a longer name that starts the same.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

// An empty locale variable counts as unset, as it does for the C library.
std::optional<std::string> non_empty(std::optional<std::string> value) {
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

bool is_c_locale(std::string_view name) {
    return name == "C" || name == "POSIX";
}

bool locale_exists(std::string_view name) {
    // LC_ALL_MASK makes this fail unless every category of the locale loads; the copy supplies the
    // terminating null a string_view may lack.
    locale_t loaded = newlocale(LC_ALL_MASK, std::string(name).c_str(), nullptr);
    if (loaded == nullptr) {
        return false;
    }
    freelocale(loaded);
    return true;
}

} // namespace

std::vector<VariableChange>
spanish_messages_changes(const std::vector<std::string>& variables,
                         const std::function<bool(std::string_view)>& locale_exists) {
    std::vector<VariableChange> changes;
    auto get = [&](std::string_view name) { return non_empty(value_of(variables, name)); };
    auto usable = [&](const std::string& name) { return locale_exists(name); };

    std::optional<std::string> language = get("LANGUAGE");
    if (!language || !language->starts_with("es")) {
        changes.push_back({"LANGUAGE", std::string(SPANISH_LANGUAGE)});
    }

    std::optional<std::string> all = get("LC_ALL");
    std::optional<std::string> lang = get("LANG");
    std::optional<std::string> messages = all ? all : get("LC_MESSAGES");
    if (!messages) {
        messages = lang;
    }
    // LC_ALL=de_DE.UTF-8 with LC_TIME=fr_FR.UTF-8, the first loadable, removes both and sets LANG
    // and LC_MESSAGES to de_DE.UTF-8. Left in place, LC_TIME would take effect once LC_ALL no
    // longer hides it.
    if (all) {
        changes.push_back({"LC_ALL", std::nullopt});
        for (std::string_view category : OTHER_CATEGORIES) {
            if (get(category)) {
                changes.push_back({std::string(category), std::nullopt});
            }
        }
        lang = all;
        changes.push_back({"LANG", usable(*all) ? *all : std::string(FALLBACK_LOCALE)});
    } else {
        if (lang && !usable(*lang)) {
            changes.push_back({"LANG", std::string(FALLBACK_LOCALE)});
        }
        for (std::string_view category : OTHER_CATEGORIES) {
            if (auto value = get(category); value && !usable(*value)) {
                // Once removed, the category follows LANG.
                changes.push_back({std::string(category), std::nullopt});
            }
        }
    }
    bool messages_usable = messages && !is_c_locale(*messages) && usable(*messages);
    std::string wanted = messages_usable ? *messages : std::string(FALLBACK_LOCALE);
    // With LC_ALL gone, LC_MESSAGES is written even if its value is unchanged, since a hidden one
    // could surface. An unset locale also differs from `wanted`, so it gets C.UTF-8.
    if (all || messages != wanted) {
        changes.push_back({"LC_MESSAGES", wanted});
    }
    return changes;
}

void use_spanish_messages() {
    for (const VariableChange& change :
         spanish_messages_changes(environment().variables, locale_exists)) {
        if (change.value) {
            process::set_own_variable(change.name, *change.value);
        } else {
            process::unset_own_variable(change.name);
        }
    }
}

void set_messages_locale() {
    // Only these two categories change; number formatting, for one, stays as it was.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

} // namespace tramil::desktop::gtk
