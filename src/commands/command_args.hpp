// Decoding the JSON arguments of the panel commands. A call whose arguments do not have the
// command's shape is refused before the command runs, with one English text for all of them.
#pragma once

#include "platform/json/parse.hpp"

#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <variant>

namespace tramil {

// "invalid arguments for <command>: <detail>"
std::string invalid_arguments_text(std::string_view command, std::string_view detail);

// Either the decoded argument or what is wrong with it.
template <class T> using Decoded = std::variant<T, std::string>;

// Parses `args_json` (an object holding the command's arguments by name) and hands the value of
// member `name` to `decode`, which returns Decoded<T>. The element lives only during the call. A
// document that is not an object, a missing member and a repeated member are refused here.
template <class T, class Decode>
Decoded<T> decode_argument(std::string_view args_json, std::string_view name, Decode decode) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (json::parse(parser, args_json, root) != simdjson::SUCCESS) {
        return std::string("the arguments are not valid JSON");
    }
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) {
        return std::string("the arguments are not an object");
    }
    std::optional<simdjson::dom::element> found;
    for (auto field : object) {
        if (field.key == name) {
            if (found) {
                return "argument `" + std::string(name) + "` given twice";
            }
            found = field.value;
        }
    }
    if (!found) {
        return "missing argument `" + std::string(name) + "`";
    }
    return decode(*found);
}

// The text of `value`, or nothing when it is not a string.
std::optional<std::string> string_of(simdjson::dom::element value);

} // namespace tramil
