// The tables that the build writes from app.json, capabilities/, permissions/, ui/ and icons/.
// Defined in the generated build_config_data.cpp; read only through build_config.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tramil::build_config::table {

struct Asset {
    std::string_view path; // "/index.html"
    std::string_view mime_type;
    std::span<const std::uint8_t> compressed; // Brotli stream
    std::size_t size;                         // bytes once decompressed
};

struct CapabilityRow {
    std::string_view identifier;
    std::span<const std::string_view> windows;
    std::span<const std::string_view> url_patterns;
    std::span<const std::string_view> allowed; // commands of its allow- permissions
    std::span<const std::string_view> denied;  // commands of its deny- permissions
};

// The tray glyph drawn at one size: `size` logical pixels a side at `scale` device pixels to
// each, and a PNG.
struct IconPng {
    int size;
    int scale;
    std::span<const std::uint8_t> png;
};

std::span<const Asset> assets();
std::string_view content_security_policy();
std::span<const CapabilityRow> capabilities();
std::span<const std::uint8_t> window_icon_rgba();
std::span<const std::uint8_t> tray_glyph_svg();
std::span<const IconPng> tray_glyph_pngs();

} // namespace tramil::build_config::table
