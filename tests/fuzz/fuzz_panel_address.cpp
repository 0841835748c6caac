// The panel address: any PANEL_URL value is either a valid, normalized address or a refusal in
// valid UTF-8; a valid one reads back to itself through its own serialization.
#include "fuzz_check.hpp"
#include "panel/panel_address.hpp"
#include "platform/text/unicode.hpp"

using namespace tramil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::as_text(data, size);
    ResolvedPanel resolved = resolve_panel_address(
        text::is_valid_utf8(input) ? std::optional<std::string_view>(input) : std::nullopt);
    if (const url::Url* address = resolved.address.url()) {
        fuzz::require(address->scheme() == "http", "a panel address that is not http");
        ResolvedPanel again = resolve_panel_address(address->href());
        fuzz::require(again.address.url() != nullptr && *again.address.url() == *address,
                      "a panel address does not read back to itself");
        fuzz::require(text::is_valid_utf8(display_address(*address)),
                      "a shown address is not UTF-8");
        fuzz::require(same_origin(*address, *address), "an address is not its own origin");
    } else {
        fuzz::require(text::is_valid_utf8(*resolved.address.message()),
                      "a refusal is not valid UTF-8");
    }
    return 0;
}
