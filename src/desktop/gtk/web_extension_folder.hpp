// Where the web process extension (the module built from web_extension/) is found, relative to
// the running executable as the helper programs are: lib/tramil/web-extensions beside it in the
// build tree, lib/tramil/web-extensions under the prefix once installed.
#pragma once

#include <filesystem>

namespace tramil::desktop::gtk {

// The module's file name, as web_extension/CMakeLists.txt builds it.
inline constexpr const char* WEB_EXTENSION_FILE = "tramil-navigation.so";

// The first of the two folders that exists; the build-tree one when neither does.
std::filesystem::path web_extension_folder();

} // namespace tramil::desktop::gtk
