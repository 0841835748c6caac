// What the application is called and which version it is; fixed at build time from app.json.
#pragma once

#include "identity_values.hpp" // generated from app.json

#include <string_view>

namespace tramil {

inline constexpr std::string_view PRODUCT_NAME = generated::PRODUCT_NAME;
inline constexpr std::string_view VERSION = generated::VERSION;
inline constexpr std::string_view APPLICATION_ID = generated::APPLICATION_ID;
inline constexpr std::string_view PACKAGE_NAME = generated::PACKAGE_NAME;
inline constexpr std::string_view PACKAGE_DESCRIPTION = generated::PACKAGE_DESCRIPTION;

} // namespace tramil
