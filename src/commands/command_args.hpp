// Decoding the JSON arguments of the panel commands. A call whose arguments do not have the
// command's shape is refused before the command runs, with a Spanish text from one table.
#pragma once

#include "base/result.hpp"
#include "desktop/desktop.hpp"
#include "panel/panel_address.hpp"
#include "platform/json/parse.hpp"

#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>

namespace tramil {

// What can be wrong with a command's arguments. Each has one Spanish text, in command_args.cpp.
enum class ArgumentProblem {
    NotJson,          // the arguments are not JSON
    NotObject,        // the arguments are not an object
    Twice,            // member given twice
    Missing,          // member missing
    NotString,        // member not a text
    NotBoolean,       // member neither true nor false
    NotObjectOrArray, // member neither an object nor an array
    ArrayLength,      // member as an array with the wrong count; detail: the counts allowed
    NotOneMemberOf,   // member not an object with exactly one member; detail: the members
    UnknownForm,      // member an object whose one member is unknown; detail: its name
};

// The text of `problem` about `member` (as the page writes it: "launch.session", "login[0]").
std::string argument_problem(ArgumentProblem problem, std::string_view member = {},
                             std::string_view detail = {});

// "Argumentos no válidos para <command>: <detail>."
std::string invalid_arguments_text(std::string_view command, std::string_view detail);

// The rejection that says what is wrong with `problem` about `member`.
inline Error argument_rejection(ArgumentProblem problem, std::string_view member = {},
                                std::string_view detail = {}) {
    return rejection(argument_problem(problem, member, detail));
}

// Parses `args_json` (an object holding the command's arguments by name) and hands the value of
// member `name` to `decode`, which returns Result<T>, the decoded argument or the rejection that
// says what is wrong with it. The element lives only during the call. A
// document that is not an object, a missing member and a repeated member are refused here.
template <class T, class Decode>
Result<T> decode_argument(std::string_view args_json, std::string_view name, Decode decode) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (json::parse(parser, args_json, root) != simdjson::SUCCESS) {
        return argument_rejection(ArgumentProblem::NotJson);
    }
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) {
        return argument_rejection(ArgumentProblem::NotObject);
    }
    std::optional<simdjson::dom::element> found;
    for (auto field : object) {
        if (field.key == name) {
            if (found) {
                return argument_rejection(ArgumentProblem::Twice, name);
            }
            found = field.value;
        }
    }
    if (!found) {
        return argument_rejection(ArgumentProblem::Missing, name);
    }
    return decode(*found);
}

// A panel command's call: `decode` reads its argument from the call's arguments, then `run` acts
// on it for the calling page. Arguments that `decode` refuses reject the call with
// invalid_arguments_text for `command`, and `run` is not called.
template <class T>
desktop::Reply decode_and_run(
    std::string_view command, const PanelAddress& panel, const desktop::CommandCall& call,
    Result<T> (*decode)(std::string_view args_json),
    desktop::Reply (*run)(const PanelAddress&, std::string_view caller_url, const T& argument)) {
    Result<T> argument = decode(call.args_json);
    if (!argument) {
        return rejection(invalid_arguments_text(command, argument.error().message));
    }
    return run(panel, call.caller_url, *argument);
}

// The arguments of a command without arguments: an object (a page that passes none sends `{}`),
// none of whose members is read. Arguments that are not JSON or not an object are refused as
// decode_argument refuses them.
Result<void> decode_no_arguments(std::string_view args_json);

// decode_and_run for a command without arguments: once the arguments are an object, `run` acts
// for the calling page; otherwise the call is rejected with invalid_arguments_text for `command`.
desktop::Reply decode_and_run(std::string_view command, const PanelAddress& panel,
                              const desktop::CommandCall& call,
                              desktop::Reply (*run)(const PanelAddress&,
                                                    std::string_view caller_url));

// The text of `value`, or nothing when it is not a string.
std::optional<std::string> string_of(simdjson::dom::element value);

} // namespace tramil
