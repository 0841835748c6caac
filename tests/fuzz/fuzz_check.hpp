// What the fuzz targets share: a property that must hold, and splitting one input in two.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace tramil::fuzz {

// Ends the run with a crash report when a property does not hold.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input in two parts: before and after the first NUL byte (the second empty when there is
// none).
inline std::pair<std::string_view, std::string_view> two_parts(std::string_view input) {
    std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) {
        return {input, {}};
    }
    return {input.substr(0, nul), input.substr(nul + 1)};
}

} // namespace tramil::fuzz
