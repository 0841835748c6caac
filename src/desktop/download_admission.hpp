// Which downloads a window saves: the rule the desktop layer applies to each download the web
// engine starts on a page's behalf, before a byte of it is written.
#pragma once

#include "desktop/desktop.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace tramil::desktop {

// How a download reached the window, as far as the web engine tells.
enum class DownloadSource {
    MainFrame, // the answer to a load of the window's page itself, saved rather than shown
    Frame,     // the answer to a load of a frame inside the page
    Page,      // started by a document without a load decision: a link with a download
               // attribute (the engine honours it for its frame's own origin and for data:
               // and blob: addresses), which does not say which frame it came from
};

// Why the download of `url` is refused, or nothing when it may be saved: never for a frame, nor
// while the window's web view runs without its page extension (`guarded` false); else
// only for an http or https address of one of `download_origins`, or a blob: address whose
// origin is one of them. A data: address is refused apart, since any frame could have made it.
std::optional<DownloadReport::Refusal>
download_refusal(std::string_view url, DownloadSource source, bool guarded,
                 std::span<const url::OriginTuple> download_origins);

// Whether an answer with this Content-Disposition value is one that the engine saves rather
// than shows: its disposition type is "attachment", in any case.
bool is_attachment(std::string_view content_disposition);

} // namespace tramil::desktop
