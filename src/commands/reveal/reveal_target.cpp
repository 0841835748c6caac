#include "commands/reveal/reveal_target.hpp"

#include <cstdio>

namespace tramil {
namespace {

std::string escaped_code(unsigned code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
    return buffer;
}

} // namespace

Result<RevealTarget> decode_reveal_target(std::string_view args_json) {
    return decode_argument<RevealTarget>(
        args_json, "target", [](simdjson::dom::element value) -> Result<RevealTarget> {
            simdjson::dom::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS || object.size() != 1) {
                return argument_rejection(ArgumentProblem::NotOneMemberOf, "target",
                                          "«file» o «channel»");
            }
            auto field = *object.begin();
            RevealTarget target;
            if (field.key == "file") {
                target.form = RevealTarget::Form::File;
            } else if (field.key == "channel") {
                target.form = RevealTarget::Form::Channel;
            } else {
                return argument_rejection(ArgumentProblem::UnknownForm, "target", field.key);
            }
            std::optional<std::string> text = string_of(field.value);
            if (!text) {
                return argument_rejection(ArgumentProblem::NotString,
                                          "target." + std::string(field.key));
            }
            target.text = std::move(*text);
            return target;
        });
}

std::string debug_form(const RevealTarget& target) {
    std::string out = target.form == RevealTarget::Form::File ? "File(\"" : "Channel(\"";
    const std::string& text = target.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += escaped_code(byte);
        } else if (byte == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 to U+009F, the second control block, encoded as C2 80 … C2 9F.
            out += escaped_code(static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += "\")";
    return out;
}

} // namespace tramil
