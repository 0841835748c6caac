#include "desktop/gtk/web_extension_folder.hpp"

#include <system_error>

#ifndef TRAMIL_INSTALL_LIBDIR
#define TRAMIL_INSTALL_LIBDIR "lib"
#endif
#ifndef TRAMIL_INSTALL_BINDIR
#define TRAMIL_INSTALL_BINDIR "bin"
#endif

namespace tramil::desktop::gtk {
namespace {

constexpr const char* SUBFOLDER = "tramil/web-extensions";

std::filesystem::path executable_folder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe.parent_path();
}

// <prefix>/<bindir>/tramil gives <prefix>/<libdir>/tramil/web-extensions.
std::filesystem::path installed_folder(const std::filesystem::path& folder) {
    std::filesystem::path libdir = TRAMIL_INSTALL_LIBDIR;
    if (libdir.is_absolute()) {
        return libdir / SUBFOLDER;
    }
    std::filesystem::path prefix = folder;
    for (const auto& part : std::filesystem::path(TRAMIL_INSTALL_BINDIR)) {
        if (!part.empty()) {
            prefix = prefix.parent_path();
        }
    }
    return prefix / libdir / SUBFOLDER;
}

} // namespace

std::filesystem::path web_extension_folder() {
    std::filesystem::path folder = executable_folder();
    std::filesystem::path beside = folder / "lib" / SUBFOLDER;
    std::error_code ec;
    if (std::filesystem::is_directory(beside, ec)) {
        return beside;
    }
    std::filesystem::path installed = installed_folder(folder);
    if (std::filesystem::is_directory(installed, ec)) {
        return installed;
    }
    return beside;
}

} // namespace tramil::desktop::gtk
