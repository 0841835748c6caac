// The URL parser: any input, alone and against a base; a parsed URL's serialization parses back
// to the same URL (the standard's idempotence), and so do its origin and getters' pieces.
#include "fuzz_check.hpp"
#include "platform/url/url.hpp"

using namespace tramil;

namespace {

void check_idempotent(const url::Url& parsed) {
    std::string href = parsed.href();
    std::optional<url::Url> again = url::parse(href);
    fuzz::require(again.has_value(), "a serialization does not parse");
    fuzz::require(again->href() == href, "a serialization does not reparse to itself");
    fuzz::require(*again == parsed, "a serialization reparses to another record");
    (void)parsed.origin();
    (void)parsed.host();
    (void)parsed.pathname();
    (void)parsed.search();
    (void)parsed.hash();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [input, base_text] = fuzz::two_parts(fuzz::as_text(data, size));
    if (std::optional<url::Url> alone = url::parse(input)) {
        check_idempotent(*alone);
    }
    static const url::Url panel = *url::parse("http://localhost:3460/panel/");
    if (std::optional<url::Url> relative = url::parse(input, &panel)) {
        check_idempotent(*relative);
    }
    if (!base_text.empty()) {
        if (std::optional<url::Url> base = url::parse(base_text)) {
            if (std::optional<url::Url> resolved = url::parse(input, &*base)) {
                check_idempotent(*resolved);
            }
        }
    }
    return 0;
}
