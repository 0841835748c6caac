// The command argument readers (reveal, agent launch, login) and the JSON parse under them: any
// text is decoded or refused, decoded texts are valid UTF-8, and a document simdjson reads on
// its own reads the same through the tolerant parse.
#include "commands/agent/launch_argument.hpp"
#include "commands/login/login_command.hpp"
#include "commands/reveal/reveal_target.hpp"
#include "fuzz_check.hpp"
#include "platform/json/parse.hpp"
#include "platform/text/unicode.hpp"

using namespace tramil;

namespace {

template <class T, class Text> void check_decoded(const Result<T>& decoded, Text text_of) {
    if (decoded) {
        fuzz::require(text::is_valid_utf8(text_of(*decoded)), "a decoded text is not valid UTF-8");
    } else {
        fuzz::require(text::is_valid_utf8(decoded.error().message), "a refusal is not valid UTF-8");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::as_text(data, size);
    check_decoded(decode_reveal_target(input), [](const RevealTarget& t) { return t.text; });
    check_decoded(decode_launch(input), [](const Launch& l) { return l.session; });
    check_decoded(decode_login(input), [](const Login& l) { return l.alias; });

    simdjson::dom::parser plain_parser, tolerant_parser;
    simdjson::dom::element plain, tolerant;
    bool plain_read = plain_parser.parse(size == 0 ? "" : input.data(), input.size()).get(plain) ==
                      simdjson::SUCCESS;
    bool tolerant_read = json::parse(tolerant_parser, input, tolerant) == simdjson::SUCCESS;
    if (plain_read) {
        fuzz::require(tolerant_read && simdjson::to_string(plain) == simdjson::to_string(tolerant),
                      "the tolerant parse reads a document differently");
    }
    if (tolerant_read) {
        if (std::optional<std::string> rewritten = json::within_parser_limits(input)) {
            fuzz::require(!json::within_parser_limits(*rewritten), "a rewrite is not final");
        }
    }
    return 0;
}
