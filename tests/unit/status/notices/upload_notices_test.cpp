/*
 * Checks the path from a panel document to the notices shown for it. snapshot_entries() flattens a
 * PanelState into views keyed by file and network; upload_notice_cycle() compares them with the
 * reference of earlier cycles and returns the notices with an updated reference, which the caller
 * must hand to the next cycle. fold_notices() joins four or more notices into one, and
 * shorten_text() trims the names and errors in them. Many tests describe documents as flat Upload
 * records, which state_of() and run_cycles() turn into documents and cycles.
 */
#include "status/notices/fold_notices.hpp"
#include "status/notices/notice.hpp"
#include "status/notices/shorten_text.hpp"
#include "status/notices/upload_notifier.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tramil {

// Kept outside the unnamed namespace below because gtest finds PrintTo through the namespace of
// its argument and would miss it in there.
static void PrintTo(const Notice& notice, std::ostream* out) {
    *out << "{" << notice.title << " | " << notice.body << " | " << notice.failure << "}";
}

namespace {

// One status entry of a video; uploads with the same file are entries of one video.
struct Upload {
    std::string file;
    std::string network;
    std::string state;
    // The tables fill these members by position: in {"a", "youtube", "published", {}, true} the {}
    // is the absent error and true is seen; a sixth value is manual.
    std::optional<std::string> error = std::nullopt;
    bool seen = false;
    bool manual = false;
    std::optional<std::string> title = "Mi vídeo";
    std::string slug = "mi-video";
};

// Builds one channel whose videos stand in the order their files first appear. Title and slug come
// from the first upload of a file; later ones for that file add only their network status.
PanelState state_of(const std::vector<Upload>& uploads) {
    Channel channel;
    for (const Upload& upload : uploads) {
        auto video = std::find_if(channel.videos.begin(), channel.videos.end(),
                                  [&](const Video& v) { return v.file == upload.file; });
        if (video == channel.videos.end()) {
            channel.videos.push_back(Video{upload.file, upload.slug, Meta{upload.title}, {}});
            // push_back may move the vector's storage, which makes the old iterator invalid, so it
            // is taken again from the end.
            video = channel.videos.end() - 1;
        }
        // A repeated file and network overwrites the earlier status, so one document built here
        // holds a single entry for the pair.
        video->status[upload.network] =
            NetStatus{upload.state, upload.error, upload.seen, upload.manual};
    }
    return PanelState{{channel}};
}

// Runs the cycles one after the other; the notices of each.
std::vector<std::vector<Notice>> run_cycles(const std::vector<std::vector<Upload>>& documents) {
    // Empty before the first document, which therefore has nothing to be compared with and gives
    // no notices.
    std::optional<UploadSnapshot> reference;
    std::vector<std::vector<Notice>> notices;
    for (const auto& document : documents) {
        // The reference is moved into the cycle and refilled from its result below; it must not be
        // read in between. No time is passed, so these cycles run on the default.
        auto cycle = upload_notice_cycle(std::move(reference), state_of(document));
        notices.push_back(std::move(cycle.notices));
        reference = std::move(cycle.reference);
    }
    return notices;
}

// The first document only sets the reference, so the last list holds exactly what the change
// itself caused.
std::vector<Notice> notices_of_change(const Upload& before, const Upload& after) {
    return run_cycles({{before}, {after}}).back();
}

// In the malformed case the literal is split after \xFF because c and d are hex digits and would
// otherwise be read as part of the escape.
TEST(ShortenText, CollapsesWhiteSpaceAndCutsByScalarValues) {
    struct Case {
        std::string text;
        // Counts characters after collapsing and without the ellipsis. 71 letters with limit 70
        // give 70 letters plus "…", while "  uno  dos  " collapses to exactly seven characters and
        // passes limit 7 uncut. "aaaa bbbb" cut at 5 would end in a space, which is dropped before
        // the ellipsis.
        std::size_t limit;
        std::string shortened;
    } cases[] = {
        {"", 10, ""},
        {"   \t\n ", 10, ""},
        {"  Cuota \n agotada  ", 160, "Cuota agotada"},
        {"a\u00A0\u3000\u2028b\u0085c", 10, "a b c"}, // Unicode white space
        {"a\u200Bb", 10, "a\u200Bb"},                 // zero width space is not white space
        {std::string(70, 'x'), 70, std::string(70, 'x')},
        {std::string(71, 'x'), 70, std::string(70, 'x') + "…"},
        {"aaaa bbbb", 5, "aaaa…"}, // no white space before the ellipsis
        {"aaaa   bbbb", 4, "aaaa…"},
        {"ééééé", 3, "ééé…"}, // never inside a two-byte sequence
        {"😀😀😀", 2, "😀😀…"},
        {"ab\xFF"
         "cd",
         3, "ab\xFF…"}, // a malformed byte is one character
        {"  uno  dos  ", 7, "uno dos"},
        {"xy", 0, "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shorten_text(c.text, c.limit), c.shortened);
    }
}

TEST(ShortenText, BlankMeansOnlyUnicodeWhiteSpace) {
    struct Case {
        std::string text;
        // Empty text counts as blank. A zero width space and a null character do not, though
        // neither shows; the null needs an explicit length to get into the string at all.
        bool blank;
    } cases[] = {
        {"", true},        {" \t\r\n", true}, {"\u00A0\u2003\u3000", true},
        {"\u200B", false}, {" a ", false},    {std::string("\0", 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_blank(c.text), c.blank);
    }
}

TEST(UploadNotices, NetworkDisplayNames) {
    // A key without a display name comes back unchanged, as "vimeo" and the empty key do.
    struct Case {
        std::string key;
        std::string name;
    } cases[] = {{"youtube", "YouTube"}, {"instagram", "Instagram"}, {"tiktok", "TikTok"},
                 {"vimeo", "vimeo"},     {"YouTube", "YouTube"},     {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(network_display_name(c.key), c.name) << c.key;
    }
}

TEST(UploadNotices, DisplayNameIsAUsableTitleOrTheSlug) {
    struct Case {
        std::string name;
        // A missing meta, a meta without a title and a title of white space only all lead to the
        // slug. A usable title is returned with its spaces as written; collapsing happens later,
        // when a notice is built.
        std::optional<Meta> meta;
        std::string display;
    } cases[] = {
        {"title", Meta{"Mi vídeo"}, "Mi vídeo"},
        {"title as written", Meta{"  Mi  vídeo "}, "  Mi  vídeo "},
        {"blank title", Meta{" \u00A0 "}, "mi-video"},
        {"empty title", Meta{""}, "mi-video"},
        {"no title", Meta{}, "mi-video"},
        {"no meta", std::nullopt, "mi-video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(video_display_name(Video{"a.mp4", "mi-video", c.meta, {}}), c.display);
    }
}

struct Change {
    std::string name;
    Upload before;
    Upload after;
    // Empty means that the change has to stay silent.
    std::optional<Notice> notice;
};

TEST(UploadNotices, StateChangesAndWhatTheyTell) {
    const std::string subject = "«Mi vídeo» · ";
    // A success is expected when the state goes from none, queued, uploading or failed to
    // published, draft, sent or scheduled. Coming from scheduled, sent, misposted or an unknown
    // word such as "Queued" gives nothing. The seen and manual flags silence a success only when
    // they are in the new view.
    auto success = [&](std::string body) {
        return Notice{"Subida terminada", subject + body, false};
    };
    // A failure is expected on reaching failed or misposted from a state that was not already one
    // of the two, even from published or scheduled. The body takes the error with its white space
    // collapsed, or a fixed text when the error is absent or blank; misposted has its own text and
    // ignores the error.
    auto failure = [&](std::string body) { return Notice{"Subida fallida", subject + body, true}; };
    // Longer than the 160 characters a notice keeps of an error, so the expected body ends in "…".
    const std::string long_error(200, 'e');
    const Change changes[] = {
        {"uploading to published",
         {"a", "youtube", "uploading"},
         {"a", "youtube", "published"},
         success("YouTube: publicado")},
        {"seen success",
         {"a", "youtube", "uploading"},
         {"a", "youtube", "published", {}, true},
         std::nullopt},
        {"manual success",
         {"a", "youtube", "uploading"},
         {"a", "youtube", "published", {}, false, true},
         std::nullopt},
        {"seen only in the old view",
         {"a", "youtube", "uploading", {}, true},
         {"a", "youtube", "published"},
         success("YouTube: publicado")},
        {"draft elsewhere",
         {"a", "tiktok", "queued"},
         {"a", "tiktok", "draft"},
         success("TikTok: en la bandeja de borradores")},
        {"draft on youtube",
         {"a", "youtube", "queued"},
         {"a", "youtube", "draft"},
         success("YouTube: subido en privado")},
        {"sent",
         {"a", "instagram", "none"},
         {"a", "instagram", "sent"},
         success("Instagram: enviado")},
        {"scheduled on another network",
         {"a", "vimeo", "uploading"},
         {"a", "vimeo", "scheduled"},
         success("vimeo: programado en YouTube")},
        {"failed to published",
         {"a", "youtube", "failed"},
         {"a", "youtube", "published"},
         success("YouTube: publicado")},
        {"misposted to published",
         {"a", "youtube", "misposted"},
         {"a", "youtube", "published"},
         std::nullopt},
        {"scheduled to published",
         {"a", "youtube", "scheduled"},
         {"a", "youtube", "published"},
         std::nullopt},
        {"sent to published",
         {"a", "youtube", "sent"},
         {"a", "youtube", "published"},
         std::nullopt},
        {"unknown word to published",
         {"a", "youtube", "Queued"},
         {"a", "youtube", "published"},
         std::nullopt},
        {"queued to uploading",
         {"a", "youtube", "queued"},
         {"a", "youtube", "uploading"},
         std::nullopt},
        {"published to none",
         {"a", "youtube", "published"},
         {"a", "youtube", "none"},
         std::nullopt},
        {"to an unknown word",
         {"a", "youtube", "uploading"},
         {"a", "youtube", "archived"},
         std::nullopt},
        {"unchanged failure",
         {"a", "youtube", "failed"},
         {"a", "youtube", "failed", "otro"},
         std::nullopt},
        {"failed to misposted",
         {"a", "youtube", "failed"},
         {"a", "youtube", "misposted"},
         std::nullopt},
        {"misposted to failed",
         {"a", "youtube", "misposted"},
         {"a", "youtube", "failed"},
         std::nullopt},
        {"uploading to failed with an error",
         {"a", "instagram", "uploading"},
         {"a", "instagram", "failed", "  Cuota\n  agotada "},
         failure("Instagram: Cuota agotada")},
        {"failed without error",
         {"a", "instagram", "uploading"},
         {"a", "instagram", "failed"},
         failure("Instagram: la subida falló")},
        {"failed with a blank error",
         {"a", "instagram", "uploading"},
         {"a", "instagram", "failed", " \t\u3000"},
         failure("Instagram: la subida falló")},
        {"long error shortened",
         {"a", "tiktok", "queued"},
         {"a", "tiktok", "failed", long_error},
         failure("TikTok: " + std::string(160, 'e') + "…")},
        {"misposted wins over the error",
         {"a", "youtube", "queued"},
         {"a", "youtube", "misposted", "otra cuenta"},
         failure("YouTube: se publicó en otra cuenta")},
        {"published to failed",
         {"a", "youtube", "published"},
         {"a", "youtube", "failed"},
         failure("YouTube: la subida falló")},
        {"scheduled to misposted",
         {"a", "youtube", "scheduled"},
         {"a", "youtube", "misposted"},
         failure("YouTube: se publicó en otra cuenta")},
        {"flags never hide a failure",
         {"a", "youtube", "uploading"},
         {"a", "youtube", "failed", {}, true, true},
         failure("YouTube: la subida falló")},
        {"unknown word to failed",
         {"a", "youtube", ""},
         {"a", "youtube", "failed"},
         std::nullopt}, // an empty state is not an upload: the failure is its first sight
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        auto notices = notices_of_change(c.before, c.after);
        if (c.notice) {
            // Ends the test before notices[0] would be read from an empty list.
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0], *c.notice);
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

TEST(UploadNotices, SubjectsUseTheShortenedDisplayName) {
    struct Case {
        std::string name;
        std::optional<std::string> title;
        // The name is cut at 70 characters inside the quotes: 80 letters become 70 and "…", while
        // exactly 70 stay whole. Blank titles give the slug here too.
        std::string body;
    } cases[] = {
        {"80 characters", std::string(80, 't'),
         "«" + std::string(70, 't') + "…» · YouTube: publicado"},
        {"70 characters", std::string(70, 't'),
         "«" + std::string(70, 't') + "» · YouTube: publicado"},
        {"spaces only", "    ", "«mi-video» · YouTube: publicado"},
        {"no title", std::nullopt, "«mi-video» · YouTube: publicado"},
        {"white space collapsed", "\n Mi\t\tvídeo\n", "«Mi vídeo» · YouTube: publicado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Upload before{"a", "youtube", "uploading"};
        Upload after{"a", "youtube", "published"};
        // Only the later view gets this title and the earlier one keeps the default, so the
        // expected text also shows that the subject is taken from the new view.
        after.title = c.title;
        auto notices = notices_of_change(before, after);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].body, c.body);
    }
}

TEST(UploadNotices, FoldingFromFourNotices) {
    struct Case {
        std::size_t successes;
        std::size_t failures;
        std::string title;
        // Singular and plural follow the counts: one success reads "1 subida terminada", two read
        // "2 subidas terminadas". With no successes that part is left out and the text starts with
        // the failures.
        std::string body;
    } cases[] = {
        {4, 0, "Subidas terminadas", "4 subidas terminadas. Mira el panel."},
        {1, 3, "Subidas con fallos", "1 subida terminada y 3 fallidas. Mira el panel."},
        {2, 2, "Subidas con fallos", "2 subidas terminadas y 2 fallidas. Mira el panel."},
        {3, 1, "Subidas con fallos", "3 subidas terminadas y 1 fallida. Mira el panel."},
        {0, 4, "Subidas con fallos", "4 fallidas. Mira el panel."},
        {0, 15, "Subidas con fallos", "15 fallidas. Mira el panel."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::vector<Notice> notices;
        for (std::size_t i = 0; i < c.successes + c.failures; ++i) {
            // The first notices are the successes and the rest failures: with 1 and 3, index 0 is
            // a success and 1 to 3 are failures.
            notices.push_back(Notice{"t", "b" + std::to_string(i), i >= c.successes});
        }
        auto folded = fold_notices(notices);
        ASSERT_EQ(folded.size(), 1u);
        EXPECT_EQ(folded[0].title, c.title);
        EXPECT_EQ(folded[0].body, c.body);
        // One failure among the four is enough to mark the folded notice as a failure.
        EXPECT_EQ(folded[0].failure, c.failures > 0);
    }
    // Lists of zero to three notices come back as they were, even when all of them are failures.
    for (std::size_t n = 0; n < 4; ++n) {
        std::vector<Notice> few(n, Notice{"Subida fallida", "x", true});
        EXPECT_EQ(fold_notices(few), few);
    }
}

TEST(UploadNotices, ThreeChangesGiveThreeNoticesInKeyOrderAndFourFold) {
    auto uploads = [](std::string state, int count) {
        // Deliberately not in key order. The first three sort to a.mp4 with tiktok, a.mp4 with
        // youtube, then b.mp4 with youtube; the fourth brings the count up to where folding
        // starts.
        const std::pair<std::string, std::string> keys[] = {{"b.mp4", "youtube"},
                                                            {"a.mp4", "tiktok"},
                                                            {"a.mp4", "youtube"},
                                                            {"c.mp4", "instagram"}};
        std::vector<Upload> document;
        for (int i = 0; i < count; ++i) {
            // Both a.mp4 rows end up as one video with two networks, yet they count as two
            // uploads.
            document.push_back({keys[i].first, keys[i].second, state});
        }
        return document;
    };
    auto three = run_cycles({uploads("uploading", 3), uploads("published", 3)}).back();
    std::vector<std::string> bodies;
    for (const auto& notice : three) {
        bodies.push_back(notice.body);
    }
    // TikTok comes first although its row is the second. The two YouTube bodies are equal because
    // the videos share the default title.
    EXPECT_EQ(bodies, (std::vector<std::string>{"«Mi vídeo» · TikTok: publicado",
                                                "«Mi vídeo» · YouTube: publicado",
                                                "«Mi vídeo» · YouTube: publicado"}));
    // Same uploads plus one more: the four separate failures are replaced by a single notice.
    auto four = run_cycles({uploads("uploading", 4), uploads("failed", 4)}).back();
    EXPECT_EQ(four,
              (std::vector<Notice>{{"Subidas con fallos", "4 fallidas. Mira el panel.", true}}));
}

TEST(UploadNotices, CyclesAcrossTheRun) {
    struct Case {
        std::string name;
        std::vector<std::vector<Upload>> documents;
        // One count per document. The first is 0 in these cases because there is no reference yet.
        std::vector<std::size_t> notices_per_cycle;
    };
    // Ten uploads that have already failed when the run starts: old failures must not be
    // announced, neither at first sight nor when the next document repeats them.
    std::vector<Upload> ten_failed;
    for (int i = 0; i < 10; ++i) {
        ten_failed.push_back({std::to_string(i), "youtube", "failed"});
    }
    const Upload uploading{"a", "youtube", "uploading"};
    const Upload published{"a", "youtube", "published"};
    const Upload other{"z", "youtube", "queued"};
    // The reference outlives a gap: an upload seen uploading, then missing, then published is
    // compared with the view from before the gap and gives one notice. An upload whose first view
    // is already published has nothing to be compared with. Once reported, the published view is
    // the reference, so a repeat is silent until the state goes back and changes again.
    const Case cases[] = {
        {"the first document only sets the reference", {ten_failed, ten_failed}, {0, 0}},
        {"missing for a while, then back", {{uploading}, {other}, {published}}, {0, 0, 1}},
        {"first seen later, already done", {{other}, {other, published}}, {0, 0}},
        {"reported once", {{uploading}, {published}, {published}}, {0, 1, 0}},
        {"no file, no notices",
         {{{"", "youtube", "uploading"}}, {{"", "youtube", "published"}}},
         {0, 0}},
        {"a change kept while the reference moves on",
         {{uploading}, {{"a", "youtube", "queued"}}, {published}},
         {0, 0, 1}},
        {"back to the start and done again",
         {{uploading}, {published}, {uploading}, {published}},
         {0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> counts;
        for (const auto& notices : run_cycles(c.documents)) {
            counts.push_back(notices.size());
        }
        EXPECT_EQ(counts, c.notices_per_cycle);
    }
}

TEST(UploadNotices, SnapshotSkipsWhatCannotBeAnUploadAndTakesTheLaterRepeat) {
    PanelState state{{
        Channel{{Video{"a.mp4",
                       "uno",
                       Meta{"Primero"},
                       {{"youtube", {"uploading", {}}}, {"tiktok", {"", {}}}}},
                 Video{"", "sin-archivo", std::nullopt, {{"youtube", {"failed", {}}}}}}},
        Channel{{Video{"a.mp4", "dos", std::nullopt, {{"youtube", {"failed", "x", true}}}}}},
    }};
    // Both channels hold a.mp4 on youtube and the later one wins with its whole view: state, error
    // and seen flag, and the slug "dos" since it has no title. The tiktok entry is dropped for its
    // empty state, and the second video for its empty file.
    EXPECT_EQ(snapshot_entries(state),
              (SnapshotEntries{{{"a.mp4", "youtube"}, {"failed", "dos", "x", true, false}}}));
}

TEST(UploadNotices, SnapshotEntriesAreInKeyOrderWithTheLaterRepeatKept) {
    auto video = [](std::string file, std::string network, std::string state) {
        return Video{
            std::move(file), "s", std::nullopt, {{std::move(network), {std::move(state), {}}}}};
    };
    // The pair b and youtube occurs three times, as queued, failed and sent. The last one wins
    // even though it sits in another channel. The state "none" is a real word, so that entry is
    // kept, unlike one with an empty state.
    PanelState state{{Channel{{video("b", "youtube", "queued"), video("a", "tiktok", "queued"),
                               video("b", "youtube", "failed"), video("a", "instagram", "sent")}},
                      Channel{{video("b", "youtube", "sent"), video("c", "x", "none")}}}};
    SnapshotEntries entries = snapshot_entries(state);
    // Only key and state are compared, as order and the winning repeat are what matters here.
    std::vector<std::pair<UploadKey, std::string>> seen;
    for (const auto& [key, view] : entries) {
        seen.emplace_back(key, view.state);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<UploadKey, std::string>>{{{"a", "instagram"}, "sent"},
                                                                    {{"a", "tiktok"}, "queued"},
                                                                    {{"b", "youtube"}, "sent"},
                                                                    {{"c", "x"}, "none"}}));
}

TEST(UploadNotices, AnUploadNotSightedForADayIsForgottenAndItsReturnIsNoNotice) {
    using namespace std::chrono_literals;
    const Upload uploading{"a.mp4", "youtube", "uploading"};
    const Upload published{"a.mp4", "youtube", "published"};
    const Upload other{"b.mp4", "youtube", "queued"};
    struct Case {
        std::chrono::hours away; // from the last document that had it to its return
        std::size_t notices;
    } cases[] = {{1h, 1}, {23h, 1}, {24h, 1}, {25h, 0}, {24h * 30, 0}};
    for (const Case& c : cases) {
        // The clock is passed in as a plain value, so a month of hourly documents runs without
        // waiting.
        std::chrono::steady_clock::time_point t{};
        auto cycle = upload_notice_cycle(std::nullopt, state_of({uploading, other}), t);
        // Documents without it, every hour.
        for (auto hour = 1h; hour <= c.away; hour += 1h) {
            // Documents keep arriving without the upload, because a cycle is what drops an old
            // view. The last of them comes exactly c.away after the sighting.
            cycle = upload_notice_cycle(std::move(cycle.reference), state_of({other}), t + hour);
        }
        bool remembered = cycle.reference.contains({"a.mp4", "youtube"});
        // An age equal to the limit is still remembered, so at 24 h the view is there and at 25 h
        // it is gone.
        EXPECT_EQ(remembered, c.away <= UPLOAD_MEMORY) << c.away.count();
        // The return comes one minute after the last document. In the 24 h case that is already 24
        // h and 1 min since the sighting, but the view was still held when this document arrived,
        // so the change is noticed. A forgotten upload counts as seen for the first time and stays
        // silent.
        cycle = upload_notice_cycle(std::move(cycle.reference), state_of({published, other}),
                                    t + c.away + 1min);
        EXPECT_EQ(cycle.notices.size(), c.notices) << c.away.count();
        EXPECT_TRUE(cycle.reference.contains({"a.mp4", "youtube"})) << "known again";
        // Both uploads are in the reference again; the other one was in every document and was not
        // forgotten.
        EXPECT_EQ(cycle.reference.size(), 2u);
    }
}

TEST(UploadNotices, UploadsSightedEveryCycleAreNeverForgotten) {
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point t{};
    auto cycle = upload_notice_cycle(std::nullopt, state_of({{"a.mp4", "youtube", "queued"}}), t);
    // Sightings come 24 h apart while the run lasts 73 h in all. The state stays at uploading from
    // the first day on, so it is the sighting and not a change of state that keeps the view fresh.
    for (int day = 1; day <= 3; ++day) {
        cycle = upload_notice_cycle(std::move(cycle.reference),
                                    state_of({{"a.mp4", "youtube", "uploading"}}), t + day * 24h);
    }
    // Published one hour after the last sighting, so it is compared with a remembered view and
    // gives its notice.
    cycle = upload_notice_cycle(std::move(cycle.reference),
                                state_of({{"a.mp4", "youtube", "published"}}), t + 73h);
    EXPECT_EQ(cycle.notices.size(), 1u);
}

TEST(UploadNotices, MergingKeepsAbsentKeysAndReplacesPresentOnes) {
    // Of these, only b is also in the document below; a and d are absent from it.
    UploadSnapshot reference{{{"a", "youtube"}, {"queued", "A", {}}},
                             {{"b", "youtube"}, {"failed", "B", {}}},
                             {{"d", "tiktok"}, {"sent", "D", {}}}};
    auto video = [](std::string file, std::string name, std::string network, std::string state) {
        return Video{std::move(file),
                     std::move(name),
                     std::nullopt,
                     {{std::move(network), {std::move(state), {}}}}};
    };
    PanelState document{
        {Channel{{video("e", "E", "x", "draft"), video("b", "B2", "youtube", "published"),
                  video("c", "C", "youtube", "none")}}}};
    UploadNoticeCycle cycle = upload_notice_cycle(std::move(reference), document);
    // The entries a and d survive untouched, b takes the new state and also the new name, and c
    // and e are added. The result is in key order although the document lists e first.
    EXPECT_EQ(cycle.reference, (UploadSnapshot{{{"a", "youtube"}, {"queued", "A", {}}},
                                               {{"b", "youtube"}, {"published", "B2", {}}},
                                               {{"c", "youtube"}, {"none", "C", {}}},
                                               {{"d", "tiktok"}, {"sent", "D", {}}},
                                               {{"e", "x"}, {"draft", "E", {}}}}));
}

TEST(UploadNotices, AnUnchangedStateStillTakesTheNewNameErrorAndFlags) {
    // Same state as in the document, but a different name, error and flags.
    UploadSnapshot reference{{{"a", "youtube"}, {"failed", "Viejo", "antes", false, false}}};
    PanelState document{{Channel{
        {Video{"a", "slug", Meta{"Nuevo"}, {{"youtube", {"failed", "después", true, true}}}}}}}};
    UploadNoticeCycle cycle = upload_notice_cycle(std::move(reference), document);
    EXPECT_TRUE(cycle.notices.empty());
    // The whole view is replaced even though nothing was announced, so the next cycle starts from
    // the newest data and not from the view of the last change.
    EXPECT_EQ(cycle.reference,
              (UploadSnapshot{{{"a", "youtube"}, {"failed", "Nuevo", "después", true, true}}}));
}

TEST(UploadNotices, KeysOrderByFileThenNetworkByteWise) {
    // Bytes are compared, not letters: "A" (0x41) comes before "a" (0x61), and "é" starts with
    // 0xC3 in UTF-8, which puts it after "z" (0x7A). The network decides only between equal files,
    // as with the two "a" keys.
    std::vector<UploadKey> keys = {{"b", "a"}, {"a", "youtube"}, {"a", "tiktok"},
                                   {"é", "a"}, {"z", "a"},       {"A", "z"}};
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(
        keys,
        (std::vector<UploadKey>{
            {"A", "z"}, {"a", "tiktok"}, {"a", "youtube"}, {"b", "a"}, {"z", "a"}, {"é", "a"}}));
}

TEST(UploadNotices, LogLineOfANotice) {
    // Title and body are joined by a dash after a fixed prefix, with the body's quotes and accents
    // kept.
    EXPECT_EQ(notice_log_line({"Subida terminada", "«Mi vídeo» · YouTube: publicado", false}),
              "aviso: Subida terminada — «Mi vídeo» · YouTube: publicado");
}

} // namespace
} // namespace tramil
