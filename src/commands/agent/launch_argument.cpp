/*
 * Turns the `launch` value of a call into a Launch, refusing malformed input with a rejection that
 * names the offending member. decode_launch leaves the parsing and the search for the member to
 * decode_argument, then tries the value as an object and after that as an array. The session text
 * is copied into the Launch, because the parsed elements do not outlive decode_argument's parser.
 */
#include "commands/agent/launch_argument.hpp"

#include <vector>

namespace tramil {
namespace {

// A missing or null `bypass` means false.
bool read_bypass(simdjson::dom::element value, bool& into) {
    if (value.is_null()) {
        into = false;
        return true;
    }
    return value.get_bool().get(into) == simdjson::SUCCESS;
}

// Keys other than `session` and `bypass` are skipped, not refused. Repeats are detected by the two
// flags and not by the values, so {"session": "a", "bypass": null, "bypass": true} is still
// refused as Twice.
Result<Launch> from_object(simdjson::dom::object object) {
    Launch launch;
    bool has_session = false;
    bool has_bypass = false;
    for (auto field : object) {
        if (field.key == "session") {
            std::optional<std::string> text = string_of(field.value);
            // Tested before the text, so a second `session` that is not a string is reported as
            // Twice and not as NotString.
            if (has_session) {
                return argument_rejection(ArgumentProblem::Twice, "launch.session");
            }
            if (!text) {
                return argument_rejection(ArgumentProblem::NotString, "launch.session");
            }
            launch.session = std::move(*text);
            has_session = true;
        } else if (field.key == "bypass") {
            if (has_bypass) {
                return argument_rejection(ArgumentProblem::Twice, "launch.bypass");
            }
            if (!read_bypass(field.value, launch.bypass)) {
                return argument_rejection(ArgumentProblem::NotBoolean, "launch.bypass");
            }
            has_bypass = true;
        }
    }
    if (!has_session) {
        return argument_rejection(ArgumentProblem::Missing, "launch.session");
    }
    return launch;
}

Result<Launch> from_array(simdjson::dom::array array) {
    std::vector<simdjson::dom::element> items(array.begin(), array.end());
    // Must come before items[0] is read: [] stops here, as does an array of three, while ["a"]
    // passes and keeps the default bypass of false.
    if (items.empty() || items.size() > 2) {
        return argument_rejection(ArgumentProblem::ArrayLength, "launch", "uno o dos elementos");
    }
    Launch launch;
    std::optional<std::string> session = string_of(items[0]);
    if (!session) {
        return argument_rejection(ArgumentProblem::NotString, "launch[0]");
    }
    launch.session = std::move(*session);
    if (items.size() == 2 && !read_bypass(items[1], launch.bypass)) {
        return argument_rejection(ArgumentProblem::NotBoolean, "launch[1]");
    }
    return launch;
}

} // namespace

Result<Launch> decode_launch(std::string_view args_json) {
    return decode_argument<Launch>(
        args_json, "launch", [](simdjson::dom::element value) -> Result<Launch> {
            if (simdjson::dom::object object; value.get_object().get(object) == simdjson::SUCCESS) {
                return from_object(object);
            }
            if (simdjson::dom::array array; value.get_array().get(array) == simdjson::SUCCESS) {
                return from_array(array);
            }
            return argument_rejection(ArgumentProblem::NotObjectOrArray, "launch");
        });
}

} // namespace tramil
