// The state reader over two consecutive documents, as two poller cycles see them: the summary
// line, the upload snapshot, the notices against the first document and their log lines. Every
// text that reaches the tray, a notification or the log is valid UTF-8, and the poller's reader,
// its buffers left by the first document, reads the second as a fresh one does.
#include "fuzz_check.hpp"
#include "panel/state/parse_panel_state.hpp"
#include "platform/text/unicode.hpp"
#include "status/notices/upload_notifier.hpp"
#include "status/tray_summary.hpp"

using namespace tramil;

namespace {

std::optional<UploadSnapshot> cycle(PanelStateReader& reader, std::string_view document,
                                    std::optional<UploadSnapshot> reference) {
    std::string body(document);
    Result<PanelState> reading = reader.read(body);
    Result<PanelState> fresh = parse_panel_state(document);
    fuzz::require(body == document, "the reader changed the body");
    fuzz::require(reading == fresh, "the reader and a fresh one read a document differently");
    reader.fit(body.size());
    if (!reading) {
        fuzz::require(!reading.error().message.empty(),
                      "an unreadable document without a description");
        fuzz::require(text::is_valid_utf8(reading.error().message),
                      "a description is not valid UTF-8");
        return reference;
    }
    std::string line = summary_line(count_uploads(*reading));
    fuzz::require(text::is_valid_utf8(line), "a summary line is not valid UTF-8");
    UploadNoticeCycle notices = upload_notice_cycle(std::move(reference), *reading);
    for (const Notice& notice : notices.notices) {
        fuzz::require(text::is_valid_utf8(notice.title) && text::is_valid_utf8(notice.body),
                      "a notice is not valid UTF-8");
        fuzz::require(text::is_valid_utf8(notice_log_line(notice)),
                      "a notice's log line is not valid UTF-8");
    }
    return std::move(notices.reference);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [first, second] = fuzz::two_parts(fuzz::as_text(data, size));
    PanelStateReader reader;
    std::optional<UploadSnapshot> reference = cycle(reader, first, std::nullopt);
    cycle(reader, second, std::move(reference));
    return 0;
}
