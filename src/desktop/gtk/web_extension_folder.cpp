/*
 * Builds two candidate folders from the running executable's path and returns the first that is a
 * directory.
 */
#include "desktop/gtk/web_extension_folder.hpp"

#include <system_error>

#ifndef TRAMIL_INSTALL_WEB_EXTENSIONS_DIR
// An absolute value would replace the prefix altogether when joined with operator/.
#define TRAMIL_INSTALL_WEB_EXTENSIONS_DIR "lib/tramil/web-extensions"
#endif

namespace tramil::desktop::gtk {
namespace {

std::filesystem::path executable_folder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe.parent_path();
}

} // namespace

std::filesystem::path web_extension_folder() {
    std::filesystem::path folder = executable_folder();
    std::filesystem::path beside = folder / "lib" / "tramil" / "web-extensions";
    std::error_code ec;
    // With the error code, a failed lookup counts as no directory instead of throwing.
    if (std::filesystem::is_directory(beside, ec)) {
        return beside;
    }
    // <prefix>/bin/tramil gives <prefix>/lib/tramil/web-extensions.
    std::filesystem::path installed = folder.parent_path() / TRAMIL_INSTALL_WEB_EXTENSIONS_DIR;
    if (std::filesystem::is_directory(installed, ec)) {
        return installed;
    }
    // Callers can therefore receive a folder that does not exist.
    return beside;
}

} // namespace tramil::desktop::gtk
