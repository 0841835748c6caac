// What is fixed when the application is built: the embedded boot assets, the content security
// policy of the embedded pages, the capabilities that decide which page may call which command,
// and the compiled-in images.
#pragma once

#include "desktop/desktop.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tramil::build_config {

using desktop::EmbeddedFile;

// The asset at `path` ("/index.html"; "/" means "/index.html"), decompressed; nothing when the
// path is not in the table.
std::optional<EmbeddedFile> embedded_asset(std::string_view path);

// The policy sent with every embedded page, exactly as configured.
std::string_view content_security_policy();

// The capabilities the application enables, read from the configuration at build time.
const std::vector<desktop::Capability>& capabilities();

// True when some capability covers `window_label` and the page at `page_url` and allows
// `command`.
bool is_allowed(std::string_view window_label, std::string_view page_url, std::string_view command);

// The default window icon: 32 x 32 RGBA pixels (4096 bytes).
std::span<const std::uint8_t> window_icon_rgba();
// The tray glyph: an SVG drawing (16 x 16), light with a dark outline, which trays may recolour
// to suit their panel.
std::span<const std::uint8_t> tray_glyph_svg();
// The same glyph drawn as it is at the sizes of trays, at one and two device pixels a pixel.
std::vector<desktop::IconPng> tray_glyph_pngs();

} // namespace tramil::build_config
