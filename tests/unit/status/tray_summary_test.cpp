/*
 * Turns panel state documents into the tray's one-line upload summary and compares the whole text.
 * The table test sends each document through parse_panel_state, count_uploads and summary_line in
 * turn. The second test builds the state by hand and skips the parser, to look at large numbers
 * alone.
 */
#include "panel/state/parse_panel_state.hpp"
#include "status/tray_summary.hpp"
#include "support/result_text.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tramil {
namespace {

struct Case {
    std::string name;
    std::string document;
    std::string line;
};

// The word uploading feeds En cola, while queued feeds Programados together with scheduled.
// Matching is exact, so Uploading with a capital and failed with a trailing space count nowhere. A
// status may be an object with a state key or an array whose first element is the word.
TEST(TraySummary, CountsEveryStatusEntryByItsWord) {
    const Case cases[] = {
        {"empty library", "{}", "En cola: 0 · Programados: 0 · Fallidos: 0"},
        {"one of each group",
         R"([[[[{"file": "a", "status": {"youtube": {"state": "uploading"}, "tiktok": {"state": "queued"}, "instagram": {"state": "misposted"}}}]]]])",
         "En cola: 1 · Programados: 1 · Fallidos: 1"},
        {"queued and scheduled are both scheduled",
         R"([[[[{"status": {"a": ["queued"], "b": ["scheduled"], "c": ["scheduled"]}}]]]])",
         "En cola: 0 · Programados: 3 · Fallidos: 0"},
        {"failed and misposted are both failed",
         R"([[[[{"status": {"a": ["failed"], "b": ["misposted"]}}]]]])",
         "En cola: 0 · Programados: 0 · Fallidos: 2"},
        {"words outside the groups are not counted",
         R"([[[[{"status": {"a": ["none"], "b": ["sent"], "c": ["draft"], "d": ["published"], "e": [""], "f": ["Uploading"], "g": ["failed "]}}]]]])",
         "En cola: 0 · Programados: 0 · Fallidos: 0"},
        {"flags do not matter",
         R"([[[[{"status": {"a": ["uploading", null, true, true], "b": ["failed", "x", true, false]}}]]]])",
         "En cola: 1 · Programados: 0 · Fallidos: 1"},
        {"videos without a file and every channel count",
         R"({"library": [{"videos": [{"status": {"youtube": {"state": "uploading"}}}, {"file": "b", "status": {"youtube": {"state": "uploading"}}}]}, null, {"videos": [["c", "", null, {"tiktok": ["failed"]}]]}]})",
         "En cola: 2 · Programados: 0 · Fallidos: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = parse_panel_state(c.document);
        // A document that does not parse ends the test here, because the next line dereferences
        // reading.
        ASSERT_TRUE(reading) << error_text(reading);
        EXPECT_EQ(summary_line(count_uploads(*reading)), c.line);
    }
}

TEST(TraySummary, LargeCountsArePlainDecimals) {
    // The third count is the failed one: 12345 copies of a video with one failed entry give {0, 0,
    // 12345}.
    std::vector<Video> videos(12345, Video{"f", "", std::nullopt, {{"youtube", {"failed", {}}}}});
    PanelState state{{Channel{videos}}};
    UploadCounts counts = count_uploads(state);
    EXPECT_EQ(counts, (UploadCounts{0, 0, 12345}));
    EXPECT_EQ(summary_line({1000000, 0, 7}), "En cola: 1000000 · Programados: 0 · Fallidos: 7");
}

} // namespace
} // namespace tramil
