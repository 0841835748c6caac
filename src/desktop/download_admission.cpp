/*
 * Decides whether a download may be saved by reducing its address to an origin and looking that
 * origin up in the caller's list. The tests run in a fixed order and the first that fails names
 * the refusal, so an empty result means that all of them passed. The Content-Disposition test is
 * separate and shares no state with them.
 */
#include "desktop/download_admission.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace tramil::desktop {
namespace {

bool is_web_scheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https";
}

// The origin a download address is of: its own for http and https, the one it was made in for
// blob: ("blob:http://localhost:3460/uuid"); nothing for any other.
std::optional<url::OriginTuple> download_origin(const url::Url& address) {
    if (is_web_scheme(address.scheme())) {
        return url::origin_tuple(address);
    }
    if (address.scheme() != "blob" || !address.has_opaque_path()) {
        return std::nullopt;
    }
    std::optional<url::Url> inner = url::parse(address.pathname());
    if (!inner || !is_web_scheme(inner->scheme())) {
        return std::nullopt;
    }
    return url::origin_tuple(*inner);
}

} // namespace

std::optional<DownloadReport::Refusal>
download_refusal(std::string_view url, DownloadSource source, bool guarded,
                 std::span<const url::OriginTuple> download_origins) {
    using Refusal = DownloadReport::Refusal;
    if (!guarded) {
        return Refusal::Unguarded;
    }
    if (source == DownloadSource::Frame) {
        return Refusal::Frame;
    }
    std::optional<url::Url> address = url::parse(url);
    if (!address) {
        return Refusal::OtherOrigin;
    }
    // Tested before the origin lookup, which would otherwise report a data: address as
    // OtherOrigin.
    if (address->scheme() == "data") {
        return Refusal::LocalDocument;
    }
    std::optional<url::OriginTuple> origin = download_origin(*address);
    if (!origin || std::ranges::find(download_origins, *origin) == download_origins.end()) {
        return Refusal::OtherOrigin;
    }
    return std::nullopt;
}

bool is_attachment(std::string_view content_disposition) {
    // Without a semicolon, find gives npos and the whole value is taken. " Attachment ;
    // filename=a.txt" is cut to " Attachment " and then trimmed.
    std::string_view type = content_disposition.substr(0, content_disposition.find(';'));
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!type.empty() && blank(type.front())) {
        type.remove_prefix(1);
    }
    while (!type.empty() && blank(type.back())) {
        type.remove_suffix(1);
    }
    constexpr std::string_view ATTACHMENT = "attachment";
    // The sizes are compared first because std::equal reads as many characters from ATTACHMENT as
    // type has.
    return type.size() == ATTACHMENT.size() &&
           std::equal(type.begin(), type.end(), ATTACHMENT.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace tramil::desktop
