/*
 * Hands the generated tables to the rest of the program in the desktop layer's types. Assets are
 * looked up and decompressed again on each request, while the capability rows are reduced once, on
 * first use, to plain allow lists. Every permission check goes through those reduced lists, so a
 * denial has to be resolved while they are built. The policy and the image spans pass through from
 * the table unchanged.
 */
#include "app/build_config.hpp"

#include "app/build_config_table.hpp"
#include "base/fault.hpp"
#include "desktop/command_admission.hpp"

#include <algorithm>
#include <brotli/decode.h>

namespace tramil::build_config {
namespace {

template <class Range> bool contains(const Range& items, std::string_view wanted) {
    return std::find(items.begin(), items.end(), wanted) != items.end();
}

// Labels are compared as exact strings. A row that names at least one window shares it with
// itself, so in effective() its own denials count as well.
bool share_a_window(const table::CapabilityRow& a, const table::CapabilityRow& b) {
    return std::any_of(a.windows.begin(), a.windows.end(),
                       [&](std::string_view window) { return contains(b.windows, window); });
}

// A deny- permission wins over allow-: a command denied by any capability that shares a window
// with this one is left out, whatever pages either applies to. This may refuse more than strictly
// needed, never less, and keeps the rule expressible as plain allow lists.
desktop::Capability effective(const table::CapabilityRow& row,
                              std::span<const table::CapabilityRow> all) {
    desktop::Capability capability;
    capability.identifier = row.identifier;
    capability.windows.assign(row.windows.begin(), row.windows.end());
    capability.url_patterns.assign(row.url_patterns.begin(), row.url_patterns.end());
    // If one row allows commands x and y on window "main" and another row on "main" denies y, the
    // first keeps only x. A row for other windows would not affect it.
    for (std::string_view command : row.allowed) {
        bool denied = std::any_of(all.begin(), all.end(), [&](const table::CapabilityRow& other) {
            return share_a_window(row, other) && contains(other.denied, command);
        });
        if (!denied) {
            capability.allowed.emplace_back(command);
        }
    }
    return capability;
}

} // namespace

std::optional<desktop::EmbeddedFile> embedded_asset(std::string_view path) {
    if (path == "/") {
        path = "/index.html";
    }
    for (const table::Asset& asset : table::assets()) {
        if (asset.path != path) {
            continue;
        }
        // The buffer gets its full size first because the decoder writes straight into it;
        // `decoded` goes in as the capacity and comes back as the number of bytes written.
        desktop::EmbeddedFile file{std::string(asset.mime_type), std::string(asset.size, '\0')};
        std::size_t decoded = file.bytes.size();
        BrotliDecoderResult result =
            BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                                    reinterpret_cast<std::uint8_t*>(file.bytes.data()));
        // A stream longer than the table's size fails in the decoder for lack of room; a shorter
        // one succeeds there and is caught by comparing the sizes.
        if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
            raise_fault("embedded asset " + std::string(asset.path) + " does not decompress");
        }
        return file;
    }
    return std::nullopt;
}

std::string_view content_security_policy() {
    return table::content_security_policy();
}

const std::vector<desktop::Capability>& capabilities() {
    // Built by the first caller, with other threads waiting for it, and never changed afterwards,
    // so the returned reference stays valid.
    static const std::vector<desktop::Capability> enabled = [] {
        std::vector<desktop::Capability> out;
        for (const table::CapabilityRow& row : table::capabilities()) {
            out.push_back(effective(row, table::capabilities()));
        }
        return out;
    }();
    return enabled;
}

bool is_allowed(std::string_view window_label, std::string_view page_url,
                std::string_view command) {
    return desktop::is_allowed(capabilities(), window_label, page_url, command);
}

std::span<const std::uint8_t> window_icon_rgba() {
    return table::window_icon_rgba();
}

std::span<const std::uint8_t> tray_glyph_svg() {
    return table::tray_glyph_svg();
}

std::vector<desktop::IconPng> tray_glyph_pngs() {
    std::vector<desktop::IconPng> drawn;
    for (const table::IconPng& png : table::tray_glyph_pngs()) {
        drawn.push_back({png.size, png.scale, png.png});
    }
    return drawn;
}

} // namespace tramil::build_config
