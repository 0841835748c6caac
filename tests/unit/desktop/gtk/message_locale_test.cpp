#include "desktop/gtk/message_locale.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop::gtk {
namespace {

// The locales of a system with only the built-in ones and one Spanish and one English locale.
bool installed(std::string_view name) {
    return name == "C" || name == "POSIX" || name == "C.UTF-8" || name == "es_ES.UTF-8" ||
           name == "en_GB.UTF-8";
}

TEST(SpanishMessages, WhateverTheLocaleTheMessagesAreSpanish) {
    using Changes = std::vector<VariableChange>;
    const VariableChange language{"LANGUAGE", "es_ES:es"};
    const VariableChange fallback_messages{"LC_MESSAGES", "C.UTF-8"};
    struct Case {
        std::string name;
        std::vector<std::string> variables;
        Changes changes;
    };
    const Case cases[] = {
        {"nothing set", {"HOME=/h"}, {language, fallback_messages}},
        {"LC_ALL=C",
         {"LC_ALL=C", "LANG=en_GB.UTF-8"},
         {language, {"LC_ALL", std::nullopt}, {"LANG", "C"}, fallback_messages}},
        {"LC_ALL spread over the categories it had overridden",
         {"LC_ALL=en_GB.UTF-8", "LC_NUMERIC=es_ES.UTF-8"},
         {language,
          {"LC_ALL", std::nullopt},
          {"LC_NUMERIC", std::nullopt},
          {"LANG", "en_GB.UTF-8"},
          {"LC_MESSAGES", "en_GB.UTF-8"}}},
        {"LANG=C.UTF-8: LANGUAGE alone", {"LANG=C.UTF-8"}, {language}},
        {"LANG=C", {"LANG=C"}, {language, fallback_messages}},
        {"an English locale keeps its messages locale, LANGUAGE chooses Spanish",
         {"LANG=en_GB.UTF-8", "LC_MESSAGES=en_GB.UTF-8"},
         {language}},
        {"a locale that is not installed falls back instead of turning everything to C",
         {"LANG=en_US.UTF-8", "LC_TIME=fr_FR.UTF-8"},
         {language, {"LANG", "C.UTF-8"}, {"LC_TIME", std::nullopt}, fallback_messages}},
        {"already Spanish",
         {"LANG=es_ES.UTF-8", "LANGUAGE=es_ES:es", "LC_MESSAGES=es_ES.UTF-8"},
         {}},
        {"LANGUAGE asking for English first is replaced",
         {"LANG=es_ES.UTF-8", "LANGUAGE=en:es", "LC_MESSAGES=es_ES.UTF-8"},
         {language}},
        {"an empty LC_ALL counts as unset", {"LC_ALL=", "LANG=C.UTF-8"}, {language}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spanish_messages_changes(c.variables, installed), c.changes) << c.name;
    }
}

} // namespace
} // namespace tramil::desktop::gtk
