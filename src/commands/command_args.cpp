/*
 * Supplies the message texts and the parts of argument decoding that need no template. A decoder's
 * error carries just a fragment of a sentence; decode_and_run wraps it with
 * invalid_arguments_text, naming the command, and returns without calling `run`.
 */
#include "commands/command_args.hpp"

namespace tramil {

namespace {

struct ProblemText {
    ArgumentProblem problem;
    std::string_view text; // «{m}»: the member; {d}: the detail
};

// Fragments without a final full stop, since invalid_arguments_text adds it: Missing for
// launch.session in open_agent becomes "Argumentos no válidos para open_agent: falta
// «launch.session»."
constexpr ProblemText PROBLEM_TEXTS[] = {
    {ArgumentProblem::NotJson, "no son JSON válido"},
    {ArgumentProblem::NotObject, "no son un objeto JSON"},
    {ArgumentProblem::Twice, "«{m}» viene dos veces"},
    {ArgumentProblem::Missing, "falta «{m}»"},
    {ArgumentProblem::NotString, "«{m}» tiene que ser un texto"},
    {ArgumentProblem::NotBoolean, "«{m}» tiene que ser true o false"},
    {ArgumentProblem::NotObjectOrArray, "«{m}» tiene que ser un objeto o una lista"},
    {ArgumentProblem::ArrayLength, "«{m}» como lista lleva {d}"},
    {ArgumentProblem::NotOneMemberOf, "«{m}» tiene que ser un objeto con un solo miembro: {d}"},
    {ArgumentProblem::UnknownForm, "«{m}» no admite la forma «{d}»"},
};

void replace_all(std::string& text, std::string_view mark, std::string_view value) {
    // The search resumes after the inserted value, so a value that itself contains the mark is not
    // expanded again and cannot make the loop endless.
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
}

} // namespace

std::string argument_problem(ArgumentProblem problem, std::string_view member,
                             std::string_view detail) {
    for (const auto& entry : PROBLEM_TEXTS) {
        if (entry.problem == problem) {
            std::string text(entry.text);
            // The member goes in before the detail, so a detail that happens to contain {m} is
            // shown as it is.
            replace_all(text, "{m}", member);
            replace_all(text, "{d}", detail);
            return text;
        }
    }
    // Reached when no row matches, so a problem added to the enum without a row still yields a
    // readable sentence.
    return "no tienen la forma que espera la orden";
}

std::string invalid_arguments_text(std::string_view command, std::string_view detail) {
    return "Argumentos no válidos para " + std::string(command) + ": " + std::string(detail) + ".";
}

Result<void> decode_no_arguments(std::string_view args_json) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (json::parse(parser, args_json, root) != simdjson::SUCCESS) {
        return argument_rejection(ArgumentProblem::NotJson);
    }
    // The contents do not matter: {} and {"x": 1} both pass, while [] and null are refused.
    if (!root.is_object()) {
        return argument_rejection(ArgumentProblem::NotObject);
    }
    return {};
}

desktop::Reply decode_and_run(std::string_view command, const PanelAddress& panel,
                              const desktop::CommandCall& call,
                              desktop::Reply (*run)(const PanelAddress&,
                                                    std::string_view caller_url)) {
    if (Result<void> arguments = decode_no_arguments(call.args_json); !arguments) {
        return rejection(invalid_arguments_text(command, arguments.error().message));
    }
    return run(panel, call.caller_url);
}

std::optional<std::string> string_of(simdjson::dom::element value) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // The view points into memory owned by the parser, so the text is copied to remain valid once
    // the parser is gone.
    return std::string(text);
}

} // namespace tramil
