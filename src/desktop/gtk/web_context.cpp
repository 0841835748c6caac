#include "desktop/gtk/web_context.hpp"

#include <filesystem>

namespace tramil::desktop::gtk {

GObjectRef<WebKitWebContext> new_web_context(const std::string& application_id) {
    std::string data = (std::filesystem::path(g_get_user_data_dir()) / application_id).string();
    std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / application_id).string();
    GObjectRef<WebKitWebsiteDataManager> manager =
        GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    return GObjectRef<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
}

} // namespace tramil::desktop::gtk
