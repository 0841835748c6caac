// The version record and the page's identity answer (with the paint probe's answer, read the
// same way): any document gives a record or nothing, and every text read is valid UTF-8 within
// its bounds.
#include "fuzz_check.hpp"
#include "panel/page_identity.hpp"
#include "panel/served_version.hpp"
#include "platform/text/unicode.hpp"
#include "watchdog/paint_probe.hpp"

using namespace tramil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::as_text(data, size);
    if (std::optional<Served> served = parse_served(input)) {
        fuzz::require(text::is_valid_utf8(served->code), "a code is not valid UTF-8");
        fuzz::require(!served->version || text::is_valid_utf8(*served->version),
                      "a version is not valid UTF-8");
        fuzz::require(!served->run || text::is_valid_utf8(*served->run), "a run is not UTF-8");
    }
    if (std::optional<PageIdentity> page = parse_page_identity(input)) {
        fuzz::require(text::is_valid_utf8(page->href), "an href is not valid UTF-8");
        for (const auto* meta : {&page->code, &page->version, &page->run}) {
            fuzz::require(!*meta || is_usable_meta_value(**meta), "an unusable meta value kept");
        }
        fuzz::require(!page->hold || (text::is_valid_utf8(*page->hold) &&
                                      page->hold->size() <= 4 * HOLD_MAX_CHARACTERS),
                      "a hold text is not valid UTF-8 or not cut");
    }
    if (std::optional<PaintProbe> probe = parse_paint_probe(input)) {
        fuzz::require(text::is_valid_utf8(probe->visibility) && text::is_valid_utf8(probe->href),
                      "a paint probe text is not valid UTF-8");
    }
    return 0;
}
