// What the application is called and which version it is; fixed at build time.
#pragma once

#include <string_view>

namespace tramil {

inline constexpr std::string_view PRODUCT_NAME = "Tramil";
inline constexpr std::string_view VERSION = "0.1.34";
inline constexpr std::string_view APPLICATION_ID = "es.tramil.tramil";
inline constexpr std::string_view PACKAGE_NAME = "tramil";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "App de escritorio del panel de publicación";

} // namespace tramil
