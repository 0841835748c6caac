/*
 * Checks that a panel document is either read into a PanelState or refused as a whole with a
 * description of the wrong value. Fixed tables set out the rules first; ShapeGenerator and
 * mutate() then supply thousands of documents. In those bulk tests each readable state goes
 * through expect_round_trip, which writes it with state_to_json and reads it again, and then on to
 * upload_notice_cycle. The last two tests keep one PanelStateReader over many documents, comparing
 * it with parse_panel_state and following its capacity through read() and fit().
 */
#include "panel/state/parse_panel_state.hpp"
#include "status/notices/upload_notifier.hpp"
#include "status/tray_summary.hpp"
#include "support/result_text.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace tramil {

// The object form of a state, as the panel could have written it. Test helpers beside the types
// (for gtest to find them) are static so that no other test file can clash with them.
static nlohmann::ordered_json state_to_json(const PanelState& state) {
    // An absent text is written as null and not as "", so the two stay different when the document
    // is read again.
    auto text_or_null = [](const std::optional<std::string>& text) {
        return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json library = nlohmann::ordered_json::array();
    for (const Channel& channel : state.library) {
        nlohmann::ordered_json videos = nlohmann::ordered_json::array();
        for (const Video& video : channel.videos) {
            nlohmann::ordered_json status = nlohmann::ordered_json::object();
            for (const auto& [network, entry] : video.status) {
                status[network] = {{"state", entry.state},
                                   {"error", text_or_null(entry.error)},
                                   {"seen", entry.seen},
                                   {"manual", entry.manual}};
            }
            // Stays null when the video has no meta. A meta without a title is written as
            // {"title": null} instead, which reads back as a Meta with no title, so the round trip
            // keeps the two apart.
            nlohmann::ordered_json meta = nullptr;
            if (video.meta) {
                meta = {{"title", text_or_null(video.meta->title)}};
            }
            videos.push_back(
                {{"file", video.file}, {"slug", video.slug}, {"meta", meta}, {"status", status}});
        }
        library.push_back({{"videos", videos}});
    }
    return {{"library", library}};
}

// GoogleTest calls this when a comparison of two states fails, so the message shows them as JSON
// and not as raw bytes.
static void PrintTo(const PanelState& state, std::ostream* out) {
    *out << state_to_json(state).dump();
}

namespace {

// The arguments follow the positional form of a net status: state, error, seen, manual. The
// defaults are what the reader is expected to give for values left out.
NetStatus status(std::string state, std::optional<std::string> error = std::nullopt,
                 bool seen = false, bool manual = false) {
    return NetStatus{std::move(state), std::move(error), seen, manual};
}

// Wraps the video in one channel of one library, the smallest state that can hold it.
PanelState one_video(Video video) {
    return PanelState{{Channel{{std::move(video)}}}};
}

struct Readable {
    std::string name;
    std::string document;
    PanelState expected;
};

TEST(ParsePanelState, ReadsWhatFitsTolerantly) {
    // In the positional form each bracket is a level: in "[[[[[]]]]]" the outermost is the state,
    // then its library list, a channel, its videos list and a video with nothing but defaults.
    // Repeated network keys follow the last value, so "queued" followed by null leaves no entry,
    // and null followed by "sent" leaves "sent". Null elements of a list are dropped without
    // changing the order of the others. The file name with a NUL needs its length of 7 spelled
    // out, or the literal would end at the NUL.
    const Readable cases[] = {
        {"empty object", "{}", {}},
        {"empty array", "[]", {}},
        {"white space around", " \t\r\n{}\n ", {}},
        {"null library", R"({"library": null})", {}},
        {"null elements skipped and null videos", R"({"library": [null, {"videos": null}, null]})",
         PanelState{{Channel{}}}},
        {"null status entry dropped",
         R"({"library": [{"videos": [{"file": "a.mp4", "status": {"youtube": null, "tiktok": {"state": "queued"}}}]}]})",
         one_video({"a.mp4", "", std::nullopt, {{"tiktok", status("queued")}}})},
        {"unknown keys skipped whatever their value",
         R"({"library": [], "extra": {"deep": [1, 2, 3]}, "n": -1.5e300, "t": true})",
         {}},
        {"unknown keys may repeat", R"({"x": 1, "x": [], "library": []})", {}},
        {"positional video", R"({"library": [{"videos": [["a.mp4", "mi-video"]]}]})",
         one_video({"a.mp4", "mi-video", std::nullopt, {}})},
        {"repeated network key keeps the last value",
         R"({"library": [{"videos": [{"status": {"youtube": {"state": "queued"}, "youtube": {"state": "failed"}}}]}]})",
         one_video({"", "", std::nullopt, {{"youtube", status("failed")}}})},
        {"repeated network key whose last value is null",
         R"({"library": [{"videos": [{"status": {"youtube": {"state": "queued"}, "youtube": null}}]}]})",
         one_video({})},
        {"null after a dropped null entry",
         R"({"library": [{"videos": [{"status": {"youtube": null, "youtube": {"state": "sent"}}}]}]})",
         one_video({"", "", std::nullopt, {{"youtube", status("sent")}}})},
        {"status map in byte order of its keys",
         R"({"library": [{"videos": [{"status": {"z": {}, "é": {}, "a": {}, "Z": {}}}]}]})",
         one_video({"",
                    "",
                    std::nullopt,
                    {{"Z", status("")}, {"a", status("")}, {"z", status("")}, {"é", status("")}}})},
        {"every record positional",
         R"([[[[["f.mp4", "s", ["Título"], {"youtube": ["failed", "boom", true, false]}]]]]])",
         one_video({"f.mp4", "s", Meta{"Título"}, {{"youtube", status("failed", "boom", true)}}})},
        {"empty arrays are records with defaults", "[[[[[]]]]]", one_video({})},
        {"short positional net status", R"([[[[[null, null, null, {"tiktok": ["draft"]}]]]]])",
         one_video({"", "", std::nullopt, {{"tiktok", status("draft")}}})},
        {"null texts are empty and null optional texts are none",
         R"({"library": [{"videos": [{"file": null, "slug": null, "meta": {"title": null}, "status": {"x": {"state": null, "error": null}}}]}]})",
         one_video({"", "", Meta{}, {{"x", status("")}}})},
        {"null meta is none", R"([[[[[null, null, null]]]]])", one_video({})},
        {"flags read", R"([[[[{"status": {"youtube": {"seen": true, "manual": true}}}]]]])",
         one_video({"", "", std::nullopt, {{"youtube", status("", std::nullopt, true, true)}}})},
        {"escaped key names are the same names",
         R"({"libr\u0061ry": [{"videos": [{"fil\u0065": "a\u0000b.mp4"}]}]})",
         one_video({std::string("a\0b.mp4", 7), "", std::nullopt, {}})},
        {"unknown state words kept as written",
         R"([[[[{"status": {"vimeo": {"state": "Published"}}}]]]])",
         one_video({"", "", std::nullopt, {{"vimeo", status("Published")}}})},
        {"list order kept",
         R"({"library": [{"videos": [{"file": "2"}, null, {"file": "1"}]}, {"videos": [{"file": "0"}]}]})",
         PanelState{{Channel{{Video{"2", "", {}, {}}, Video{"1", "", {}, {}}}},
                     Channel{{Video{"0", "", {}, {}}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = parse_panel_state(c.document);
        ASSERT_TRUE(reading) << error_text(reading);
        EXPECT_EQ(*reading, c.expected);
        // A successful reading has no error text; the bulk tests below rely on the same rule to
        // tell the two outcomes apart.
        EXPECT_TRUE(error_text(reading).empty());
    }
}

TEST(ParsePanelState, SkipsUnknownMembersWhateverTheirValuesAndReadsLoneSurrogates) {
    const std::string skipped =
        R"("big": 123456789012345678901234567890, "u64": 18446744073709551616, )"
        R"("neg": -9223372036854775809, "huge": [1e400, -1e400, 1E+99999], "cut": "\ud83d", )"
        R"("deep": {"x": [[[{"y": "\udc00\ud83d"}]]]})";
    // The same members are put into the state, the channel, the video, the meta and the net
    // status, so skipping is tried at each of the five record levels.
    Result<PanelState> reading = parse_panel_state(
        R"({)" + skipped + R"(, "library": [{)" + skipped + R"(, "videos": [{)" + skipped +
        R"(, "file": "a.mp4", "meta": {"title": "Hola \ud83d", )" + skipped +
        R"(}, "status": {"youtube": {"state": "sent", "error": "x\udc00y", )" + skipped +
        R"(}}}]}]})");
    ASSERT_TRUE(reading) << error_text(reading);
    // These sizes are asserted because the elements are indexed right after.
    ASSERT_EQ(reading->library.size(), 1u);
    ASSERT_EQ(reading->library[0].videos.size(), 1u);
    const Video& video = reading->library[0].videos[0];
    EXPECT_EQ(video.file, "a.mp4");
    // EF BF BD is U+FFFD in UTF-8, standing in for the lone surrogate while the text around it is
    // kept.
    EXPECT_EQ(video.meta->title, "Hola \xEF\xBF\xBD");
    ASSERT_EQ(video.status.count("youtube"), 1u);
    EXPECT_EQ(video.status.at("youtube").state, "sent");
    EXPECT_EQ(video.status.at("youtube").error, "x\xEF\xBF\xBDy");

    // A network key and a file cut in the middle of an emoji.
    reading = parse_panel_state(R"([[[[["\ud83d", "", null, {"\ud83d": ["queued"]}]]]]])");
    ASSERT_TRUE(reading) << error_text(reading);
    EXPECT_EQ(reading->library[0].videos[0].file, "\xEF\xBF\xBD");
    // Map keys get the same replacement as values, so the entry is found under U+FFFD.
    EXPECT_EQ(reading->library[0].videos[0].status.count("\xEF\xBF\xBD"), 1u);
}

struct Unreadable {
    std::string name;
    std::string document;
    std::string error; // the whole description; empty: any description from the JSON reader
};

TEST(ParsePanelState, RefusesWhatDoesNotFitAsAWhole) {
    // Prefixes of the paths expected in the errors. A path uses field names even where the
    // document is positional: [null, -1e400] as a video is reported at ".slug".
    const std::string video = "library[0].videos[0]";
    const std::string youtube = video + R"(.status["youtube"])";
    // A repeated field of a record is refused, unlike a repeated network key, and so is the same
    // name spelled with an escape. Null is accepted for texts but not for seen, manual or the
    // whole document. Indexes count the nulls that the result drops, so [null, {"videos": [null,
    // -3]}] fails at library[1].videos[1]. An integer beyond 64 bits is described as a floating
    // point number, and a long string is quoted up to its 40th character, followed by an ellipsis.
    const Unreadable cases[] = {
        {"null body", "null", "invalid type: null, expected struct PanelState"},
        {"empty body", "", ""},
        {"white space only", " \n ", ""},
        {"not JSON", "nonsense", ""},
        {"number at the top", "5", "invalid type: integer `5`, expected struct PanelState"},
        {"text at the top", R"("hola")",
         R"(invalid type: string "hola", expected struct PanelState)"},
        {"boolean at the top", "true", "invalid type: boolean `true`, expected struct PanelState"},
        {"text after the value", "{} x", ""},
        {"second value", "{}{}", ""},
        {"second array", "[] []", ""},
        {"NUL after the value", std::string("{}\0", 3), ""},
        {"byte order mark", "\xEF\xBB\xBF{}", ""},
        {"invalid UTF-8 in a skipped text", "{\"x\": \"\xFF\"}", ""},
        {"unfinished", R"({"library": [)", ""},
        {"trailing comma", R"({"library": [],})", ""},
        {"repeated library", R"({"library": [], "library": []})", "duplicate field `library`"},
        {"repeated under another spelling", R"({"library": [], "libr\u0061ry": []})",
         "duplicate field `library`"},
        {"repeated file", R"({"library": [{"videos": [{"file": "a", "file": "a"}]}]})",
         "duplicate field `file` at " + video},
        {"repeated status", R"({"library": [{"videos": [{"status": {}, "status": null}]}]})",
         "duplicate field `status` at " + video},
        {"repeated state", R"([[[[{"status": {"youtube": {"state": "a", "state": "a"}}}]]]])",
         "duplicate field `state` at " + youtube},
        {"repeated title", R"([[[[{"meta": {"title": "a", "title": null}}]]]])",
         "duplicate field `title` at " + video + ".meta"},
        {"repeated videos", R"({"library": [{"videos": [], "videos": []}]})",
         "duplicate field `videos` at library[0]"},
        {"object for library", R"({"library": {}})",
         "invalid type: object, expected a list at library"},
        {"number for a channel", R"({"library": [5]})",
         "invalid type: integer `5`, expected struct Channel at library[0]"},
        {"text for videos", R"({"library": [{"videos": "x"}]})",
         R"(invalid type: string "x", expected a list at library[0].videos)"},
        {"number for a video", R"({"library": [null, {"videos": [null, -3]}]})",
         "invalid type: integer `-3`, expected struct Video at library[1].videos[1]"},
        {"number for file", R"({"library": [{"videos": [{"file": 5}]}]})",
         "invalid type: integer `5`, expected a string at " + video + ".file"},
        {"integer beyond 64 bits for file",
         R"({"library": [{"videos": [{"file": 123456789012345678901234567890}]}]})",
         "invalid type: floating point number, expected a string at " + video + ".file"},
        {"number beyond the doubles for slug", R"([[[[[null, -1e400]]]]])",
         "invalid type: floating point number, expected a string at " + video + ".slug"},
        {"integer beyond 64 bits for seen",
         R"([[[[{"status": {"youtube": [null, null, 18446744073709551616]}}]]]])",
         "invalid type: floating point number, expected a boolean at " + youtube + ".seen"},
        {"boolean for slug", R"([[[[[null, false]]]]])",
         "invalid type: boolean `false`, expected a string at " + video + ".slug"},
        {"number for meta", R"([[[[{"meta": 1.5}]]]])",
         "invalid type: floating point number, expected struct Meta at " + video + ".meta"},
        {"number for title", R"([[[[{"meta": {"title": 7}}]]]])",
         "invalid type: integer `7`, expected a string at " + video + ".meta.title"},
        {"array for status", R"([[[[{"status": []}]]]])",
         "invalid type: array, expected a map at " + video + ".status"},
        {"text for a net status", R"([[[[{"status": {"youtube": "sent"}}]]]])",
         R"(invalid type: string "sent", expected struct NetStatus at )" + youtube},
        {"number for state", R"([[[[{"status": {"youtube": {"state": 1}}}]]]])",
         "invalid type: integer `1`, expected a string at " + youtube + ".state"},
        {"object for error", R"([[[[{"status": {"youtube": {"error": {}}}}]]]])",
         "invalid type: object, expected a string at " + youtube + ".error"},
        {"null seen", R"({"library": [{"videos": [{"status": {"youtube": {"seen": null}}}]}]})",
         "invalid type: null, expected a boolean at " + youtube + ".seen"},
        {"text seen", R"([[[[{"status": {"youtube": {"seen": "true"}}}]]]])",
         R"(invalid type: string "true", expected a boolean at )" + youtube + ".seen"},
        {"null manual", R"([[[[{"status": {"youtube": ["sent", null, false, null]}}]]]])",
         "invalid type: null, expected a boolean at " + youtube + ".manual"},
        {"number manual", R"([[[[{"status": {"youtube": {"manual": 0}}}]]]])",
         "invalid type: integer `0`, expected a boolean at " + youtube + ".manual"},
        {"bad entry before a repeated good one",
         R"([[[[{"status": {"youtube": 5, "youtube": {"state": "sent"}}}]]]])",
         "invalid type: integer `5`, expected struct NetStatus at " + youtube},
        {"extra element of a video", R"([[[[["a", "b", null, null, null]]]]])",
         "invalid length 5, expected struct Video with at most 4 elements at " + video},
        {"extra element of the state", "[[], []]",
         "invalid length 2, expected struct PanelState with at most 1 element"},
        {"extra element of a net status",
         R"([[[[{"status": {"tiktok": ["a", null, false, false, 1]}}]]]])",
         R"(invalid length 5, expected struct NetStatus with at most 4 elements at library[0].videos[0].status["tiktok"])"},
        {"extra element of meta", R"([[[[{"meta": ["a", "b"]}]]]])",
         "invalid length 2, expected struct Meta with at most 1 element at " + video + ".meta"},
        {"long text quoted in part",
         R"({"library": [{"videos": [{"file": "a", "slug": ["0123456789012345678901234567890123456789más"]}]}]})",
         "invalid type: array, expected a string at " + video + ".slug"},
        {"long text value shortened",
         R"({"library": "0123456789012345678901234567890123456789ñandú"})",
         R"(invalid type: string "0123456789012345678901234567890123456789…", expected a list at library)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = parse_panel_state(c.document);
        ASSERT_FALSE(reading);
        EXPECT_FALSE(error_text(reading).empty());
        // For rows without an expected text, the check above that the description is not empty is
        // all that is asked.
        if (!c.error.empty()) {
            EXPECT_EQ(error_text(reading), c.error);
        }
    }
}

TEST(ParsePanelState, AWrongValueDeepInsideALargeDocumentRefusesAllOfIt) {
    nlohmann::ordered_json videos = nlohmann::ordered_json::array();
    for (int i = 0; i < 2000; ++i) {
        videos.push_back({{"file", std::to_string(i) + ".mp4"},
                          {"status", {{"youtube", {{"state", "queued"}}}}}});
    }
    // The extra pair of braces makes the library a list with one channel; without it the channel
    // object itself would stand where the list belongs.
    nlohmann::ordered_json document = {{"library", {{{"videos", videos}}}}};
    // Read once while it is still right, so the refusal below can come only from the one value
    // changed in between.
    ASSERT_TRUE(parse_panel_state(document.dump()));
    // The last of the 2000 videos, so the wrong value comes after 1999 good ones that must not be
    // returned as a partial state.
    document["library"][0]["videos"][1999]["status"]["youtube"]["manual"] = "sí";
    auto reading = parse_panel_state(document.dump());
    EXPECT_FALSE(reading);
    EXPECT_EQ(error_text(reading), R"(invalid type: string "sí", expected a boolean at )"
                                   R"(library[0].videos[1999].status["youtube"].manual)");
}

// The nesting sits under an unknown key, so the depth limit has to hold for skipped values too.
// 500 levels must pass and 5000 must not; where exactly the limit lies between them is left open.
TEST(ParsePanelState, NestingBeyondTheReadersDepthIsRefusedNotFollowed) {
    std::string deep =
        R"({"library": [], "x": )" + std::string(5000, '[') + std::string(5000, ']') + "}";
    EXPECT_FALSE(parse_panel_state(deep));
    std::string shallow =
        R"({"library": [], "x": )" + std::string(500, '[') + std::string(500, ']') + "}";
    EXPECT_TRUE(parse_panel_state(shallow));
}

// A readable document is read again, from its object form, to the same state.
void expect_round_trip(const PanelState& state) {
    // dump() throws on text that is not valid UTF-8, so this step also needs the reader to have
    // refused broken bytes and replaced lone surrogates.
    auto again = parse_panel_state(state_to_json(state).dump());
    // Returns from this helper alone; the calling test goes on with its next document.
    ASSERT_TRUE(again) << error_text(again);
    EXPECT_EQ(*again, state);
}

// Works on its own copy of the text and takes the generator by reference, so each call moves the
// random sequence on and makes different edits.
std::string mutate(std::string text, std::mt19937& random) {
    static const std::vector<std::string> tokens = {"null",
                                                    "[",
                                                    "]",
                                                    "{",
                                                    "}",
                                                    ",",
                                                    ":",
                                                    "\"",
                                                    R"("x")",
                                                    "0",
                                                    "-1.5e3",
                                                    "true",
                                                    "false",
                                                    R"(\u0000)",
                                                    "\xFF",
                                                    "\xC3",
                                                    R"("library")",
                                                    R"("videos")",
                                                    R"("status")",
                                                    R"("seen")",
                                                    R"({"state": "failed"})",
                                                    "[]",
                                                    "{}",
                                                    " ",
                                                    "18446744073709551616",
                                                    "1e400"};
    // Gives an index from 0 to n - 1, and 0 for n == 0, where the modulo would divide by zero.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
        // From 0 to the size inclusive, so an insertion can also land behind the last byte. It is
        // drawn anew for each edit because the one before may have changed the length.
        std::size_t at = pick(text.size() + 1);
        switch (random() % 6) {
        case 0: // flip a byte
            if (!text.empty()) {
                // Any byte value may come out, so this can break the UTF-8 as well as the JSON.
                text[pick(text.size())] = static_cast<char>(random() & 0xFF);
            }
            break;
        case 1:
        case 2:
            // Two of the six choices lead here, so tokens are inserted twice as often as any other
            // edit is made.
            text.insert(at, tokens[pick(tokens.size())]);
            break;
        case 3:
            // Removes up to 15 bytes; erase() stops at the end of the text when fewer are left.
            text.erase(at, pick(16));
            break;
        case 4: // repeat a slice
            // substr() makes a copy of up to 63 bytes first, so inserting it into the same string
            // does not disturb the source.
            text.insert(at, text.substr(pick(text.size() + 1), pick(64)));
            break;
        default:
            // Cuts the document off at a random length, down to nothing.
            text.resize(pick(text.size() + 1));
            break;
        }
    }
    return text;
}

// Documents of the state's shape in every form, with now and then a value that does not fit.
class ShapeGenerator {
  public:
    // All choices are drawn from this one generator, so a failing run can be repeated with the
    // same seed in the same build.
    explicit ShapeGenerator(std::uint32_t seed) : random_(seed) {}

    // The limit is kept in a member because channel() needs it and is called through callbacks
    // without arguments. It holds per channel: with up to 6 channels and a limit of 4000, a
    // document can have as many as 24000 videos.
    std::string state(std::size_t max_videos) {
        max_videos_ = max_videos;
        return record({{"library", [&] { return list([&] { return channel(); }, 6); }}});
    }

  private:
    using Field = std::pair<std::string, std::function<std::string()>>;

    bool chance(unsigned percent) { return random_() % 100 < percent; }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

    // The entries are complete JSON literals with their quotes and escapes, so they go into the
    // document as they stand.
    std::string text() {
        static const std::vector<std::string> texts = {
            R"("")",       R"("a.mp4")",  R"("Mi vídeo")",  R"("  ")",           R"("\u00a0")",
            R"("queued")", R"("failed")", R"("published")", R"("youtube")",      R"("tiktok")",
            R"("a\nb")",   R"("\u0000")", R"("😀")",         R"("\ud83d\ude00")", R"("x\"y")"};
        return texts[below(texts.size())];
    }

    std::string anything() {
        static const std::vector<std::string> values = {"null",
                                                        "true",
                                                        "false",
                                                        "0",
                                                        "-7",
                                                        "3.25",
                                                        "1e10",
                                                        R"("s")",
                                                        "[]",
                                                        "{}",
                                                        R"([1, [2, {"a": null}]])",
                                                        R"({"k": {"k": []}})"};
        return values[below(values.size())];
    }

    // Takes a function, so the right value is drawn only when it is used. The replacement may
    // happen to fit, as null does for a text, so a document with one is not sure to be refused.
    std::string maybe_wrong(const std::function<std::string()>& right) {
        return chance(2) ? anything() : right();
    }

    // Writes a record in either of its forms. The order of `fields` matters, since it gives the
    // positions of the array form.
    std::string record(const std::vector<Field>& fields) {
        if (chance(2)) {
            return anything();
        }
        std::vector<std::string> parts;
        if (chance(30)) {
            // From none to all of the fields, and in 3 of 100 cases one more. A net status has 4
            // fields, so a count of 5 adds an element beyond the last, which must be refused;
            // shorter arrays leave the remaining fields at their defaults.
            std::size_t count = below(fields.size() + 1) + (chance(3) ? 1 : 0);
            for (std::size_t i = 0; i < count; ++i) {
                parts.push_back(i < fields.size() ? fields[i].second() : anything());
            }
            return "[" + join(parts) + "]";
        }
        for (const auto& [name, value] : fields) {
            if (chance(75)) {
                parts.push_back("\"" + name + "\": " + value());
            }
            // Drawn independently of the member above, so this repeats the name when both are
            // written and the record must be refused; when it is written alone, the name occurs
            // once and is fine.
            if (chance(2)) {
                parts.push_back("\"" + name + "\": " + value());
            }
            if (chance(15)) {
                parts.push_back(R"("other": )" + anything());
            }
        }
        // Puts the members in any order, so the reader cannot count on the order in which the
        // fields are declared.
        std::shuffle(parts.begin(), parts.end(), random_);
        return "{" + join(parts) + "}";
    }

    std::string list(const std::function<std::string()>& item, std::size_t max_items) {
        if (chance(5)) {
            return "null";
        }
        if (chance(2)) {
            return anything();
        }
        // Between 0 and max_items elements, both included.
        std::vector<std::string> items(below(max_items + 1));
        for (auto& value : items) {
            value = chance(5) ? "null" : item();
        }
        return "[" + join(items) + "]";
    }

    std::string channel() {
        return record({{"videos", [&] { return list([&] { return video(); }, max_videos_); }}});
    }

    std::string video() {
        // File, slug, meta, status: the order in which the positional form of a video is read, so
        // it must not be changed here alone.
        return record({{"file", [&] { return maybe_wrong([&] { return text(); }); }},
                       {"slug", [&] { return maybe_wrong([&] { return text(); }); }},
                       {"meta", [&] { return chance(20) ? "null" : meta(); }},
                       {"status", [&] { return status_map(); }}});
    }

    std::string meta() {
        return record(
            {{"title", [&] { return chance(20) ? "null" : maybe_wrong([&] { return text(); }); }}});
    }

    std::string status_map() {
        if (chance(5)) {
            // The map has no positional form, so an array drawn here has to be refused.
            return chance(50) ? "null" : anything();
        }
        static const std::vector<std::string> keys = {"youtube", "tiktok", "instagram",
                                                      "vimeo",   "",       "é"};
        // Up to 4 entries with keys drawn independently from six, so a network can occur twice.
        // That is allowed: the last value counts.
        std::vector<std::string> entries(below(5));
        for (auto& entry : entries) {
            entry = "\"" + keys[below(keys.size())] + "\": " + (chance(10) ? "null" : net_status());
        }
        return "{" + join(entries) + "}";
    }

    std::string net_status() {
        // A replaced flag can be null, which is refused for seen and manual though it is accepted
        // for texts.
        auto flag = [&] { return maybe_wrong([&] { return chance(50) ? "true" : "false"; }); };
        return record(
            {{"state", [&] { return maybe_wrong([&] { return text(); }); }},
             {"error", [&] { return chance(30) ? "null" : maybe_wrong([&] { return text(); }); }},
             {"seen", flag},
             {"manual", flag}});
    }

    static std::string join(const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& part : parts) {
            // The comma depends on whether anything has been written yet, which works because
            // every generated part has at least one character.
            out += out.empty() ? "" : ", ";
            out += part;
        }
        return out;
    }

    std::mt19937 random_;
    std::size_t max_videos_ = 0;
};

TEST(ParsePanelState, GeneratedDocumentsOfEveryShapeAndSizeReadOrAreRefused) {
    ShapeGenerator generator(7);
    int readable = 0;
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        // Mostly small documents, now and then one with thousands of videos.
        std::string document = generator.state(i % 500 == 0 ? 4000 : 8);
        auto reading = parse_panel_state(document);
        // Success must go with an empty error text and failure with a description; the document is
        // printed if the two disagree.
        ASSERT_EQ(static_cast<bool>(reading), error_text(reading).empty()) << document;
        if (!reading) {
            ++refused;
            continue;
        }
        ++readable;
        expect_round_trip(*reading);
        // Without a reference there is nothing to compare with, so a first cycle must give no
        // notice, whatever states the uploads are in.
        auto cycle = upload_notice_cycle(std::nullopt, *reading);
        EXPECT_TRUE(cycle.notices.empty());
    }
    // Guards the generator itself: if a change to its percentages made nearly all documents
    // readable or nearly all refused, one half of this test would check almost nothing.
    EXPECT_GT(readable, 300);
    EXPECT_GT(refused, 300);
}

TEST(ParsePanelState, MutatedDocumentsNeverBreakTheReader) {
    const std::vector<std::string> seeds = {
        R"({"library": [{"videos": [{"file": "a.mp4", "slug": "a", "meta": {"title": "Mi vídeo"}, "status": {"youtube": {"state": "published", "error": null, "seen": false, "manual": false}, "tiktok": {"state": "failed", "error": "Cuota agotada"}}}]}]})",
        R"([[[[["a.mp4", "mi-video", ["T"], {"instagram": ["queued", null, false, true]}], null]], null]])",
        R"({"library": [null, {"videos": null}], "extra": {"deep": [1, 2, 3]}})",
        R"({"library": [{"videos": [{"status": {"youtube": {"state": "queued"}, "youtube": null}}]}]})",
    };
    std::mt19937 random(20240611);
    int readable = 0;
    // Carried from one readable document to the next, so each cycle compares two unrelated states.
    // Refused documents leave it as it was.
    std::optional<UploadSnapshot> reference;
    for (int i = 0; i < 4000; ++i) {
        std::string document = mutate(seeds[static_cast<std::size_t>(i) % seeds.size()], random);
        auto reading = parse_panel_state(document);
        ASSERT_EQ(static_cast<bool>(reading), error_text(reading).empty()) << document;
        if (!reading) {
            continue;
        }
        ++readable;
        expect_round_trip(*reading);
        // The rest of a cycle's work takes whatever the reader gives.
        summary_line(count_uploads(*reading));
        // The reference is moved out here and refilled from the result below; it must not be read
        // in between.
        auto cycle = upload_notice_cycle(std::move(reference), *reading);
        // However many uploads changed between the two states, one cycle gives at most three
        // notices.
        EXPECT_LE(cycle.notices.size(), 3u);
        reference = std::move(cycle.reference);
    }
    // The mutations must leave some documents readable, or the round trip is never tried.
    EXPECT_GT(readable, 200);
}

// A library of `videos` videos in its object form, about 200 bytes each.
std::string library_of(int videos) {
    // One channel holds all the videos. With 0 videos the loop adds nothing and the list is empty.
    std::string text = R"({"library": [{"videos": [)";
    for (int i = 0; i < videos; ++i) {
        // The std::string is needed because the separator and the literal after it are both plain
        // character pointers, which cannot be added.
        text += (i ? "," : "") + std::string(R"({"file": "v)") + std::to_string(i) +
                R"(.mp4", "meta": {"title": "Un vídeo"}, "status": {"youtube": )"
                R"({"state": "uploading"}, "tiktok": {"state": "failed", "error": "x"}}})";
    }
    return text + "]}]}";
}

TEST(PanelStateReader, ReadsDocumentAfterDocumentAsAFreshReaderDoes) {
    // Readable and unreadable ones in turn, through the rewrite and not, growing and shrinking,
    // so every reading starts from what the one before left in the buffers.
    const std::vector<std::string> seeds = {
        R"({"library": [{"videos": [{"file": "a.mp4", "status": {"youtube": {"state": "sent"}}}]}]})",
        R"({"library": [{"videos": [{"file": "a.mp4", "file": "b.mp4"}]}]})",
        R"([[[["\ud83d", "", {"title": "Hola \ud83d"}, {"x": {"state": "queued"}}]]]])",
        R"({"library": [{"videos": [{"file": "c.mp4", "status": {"tiktok": {"seen": 1e400}}}]}]})",
        library_of(12000),
        "",
        "nonsense",
        R"({"library": []} {})",
        library_of(3),
    };
    std::mt19937 random(20261231);
    PanelStateReader reader;
    int readable = 0;
    for (int i = 0; i < 600; ++i) {
        const std::string& seed = seeds[static_cast<std::size_t>(i) % seeds.size()];
        // The nine seeds are used unchanged for two rounds, i = 0 to 17, so in the second round
        // each is read with buffers that have already served the large library. From 18 on they
        // are mutated.
        std::string body = i < 2 * static_cast<int>(seeds.size()) ? seed : mutate(seed, random);
        // Copied before the reading, because read() is given `body` itself and must leave it as it
        // was, which is checked at the end of the turn.
        const std::string written = body;
        // The expected result comes from parse_panel_state on the untouched copy, so any trace of
        // an earlier document in the reader shows as a difference.
        Result<PanelState> expected = parse_panel_state(written);
        Result<PanelState> reading = reader.read(body);
        // Only the first 200 bytes are printed, since the seed with 12000 videos would flood the
        // output.
        ASSERT_TRUE(reading == expected) << written.substr(0, 200);
        ASSERT_EQ(error_text(reading), error_text(expected)) << written.substr(0, 200);
        ASSERT_EQ(body, written);
        readable += reading ? 1 : 0;
    }
    // Both outcomes followed each other often.
    EXPECT_GT(readable, 20);
    EXPECT_GT(600 - readable, 100);
}

TEST(PanelStateReader, KeepsItsBuffersOnlyWhileTheDocumentsStayLarge) {
    PanelStateReader reader;
    std::string large = library_of(20000); // about 3 MB
    ASSERT_TRUE(reader.read(large));
    // The room held for the large document is the measure for what follows: an unchanged capacity
    // means that the buffers were kept.
    const std::size_t held = reader.capacity();
    EXPECT_GE(held, large.size());
    // fit() is told the size of the document just read; as that is still large, nothing may be
    // released.
    reader.fit(large.size());
    EXPECT_EQ(reader.capacity(), held);

    // A library a few videos larger fits in the room it was given.
    std::string larger = library_of(20500);
    // 500 videos more than before, yet the capacity must not move, so the first reading has to
    // reserve some room beyond its own document.
    ASSERT_TRUE(reader.read(larger));
    EXPECT_EQ(reader.capacity(), held);

    std::string small = library_of(10);
    ASSERT_TRUE(reader.read(small));
    // A small document after a large one makes fit() release everything and not merely shrink,
    // hence the capacity of 0.
    reader.fit(small.size());
    EXPECT_EQ(reader.capacity(), 0u);
    // Reading again after the release shows that the reader stays usable and takes new room by
    // itself.
    ASSERT_TRUE(reader.read(small));
    const std::size_t small_held = reader.capacity();
    EXPECT_GE(small_held, small.size());
    reader.fit(0); // small buffers stay whatever comes next
    EXPECT_EQ(reader.capacity(), small_held);

    ASSERT_TRUE(reader.read(large));
    // The same call that left the small buffers alone must free the large ones, so both the room
    // held and the size passed in decide.
    reader.fit(0); // no document this cycle
    EXPECT_EQ(reader.capacity(), 0u);
}

} // namespace
} // namespace tramil
