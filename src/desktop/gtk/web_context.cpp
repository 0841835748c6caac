#include "desktop/gtk/web_context.hpp"

#include "desktop/gtk/webkit_holders.hpp"

#include <array>
#include <filesystem>
#include <memory>

namespace tramil::desktop::gtk {
namespace {

// How often each web process measures its own memory against WebKit's limits. Each measurement
// reads the whole of /proc/self/smaps on the process's main thread; at WebKit's default of every
// 30 s that is most of what a shown, idle page costs the web process. Pressure on the system as
// a whole still reaches the page within seconds: the application process watches for it apart.
constexpr double MEMORY_CHECK_SECONDS = 120;

// The pages' languages (navigator.language and navigator.languages, the default locale of Intl,
// date inputs, Accept-Language): Spanish of Spain, whatever the user's locale, as every other
// text of Tramil's. Left to itself the engine takes them from the locale, and under C.UTF-8
// gives "C", which is no language tag.
constexpr std::array<const char*, 3> PAGE_LANGUAGES = {"es-ES", "es", nullptr};

GObjectRef<WebKitWebsiteDataManager> data_manager(const std::string& application_id,
                                                  bool keep_data) {
    if (!keep_data) {
        // Not into a home found elsewhere (the account's, say), which Tramil does not use.
        return GObjectRef<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new_ephemeral());
    }
    std::string data = (std::filesystem::path(g_get_user_data_dir()) / application_id).string();
    std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / application_id).string();
    return GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
}

} // namespace

GObjectRef<WebKitWebContext> new_web_context(const std::string& application_id, bool keep_data) {
    GObjectRef<WebKitWebsiteDataManager> manager = data_manager(application_id, keep_data);
    MemoryPressureSettingsHolder memory(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_poll_interval(memory.get(), MEMORY_CHECK_SECONDS);
    // The context copies the settings.
    GObjectRef<WebKitWebContext> context = GObjectRef<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                     "memory-pressure-settings", memory.get(), nullptr)));
    webkit_web_context_set_preferred_languages(context.get(), PAGE_LANGUAGES.data());
    return context;
}

} // namespace tramil::desktop::gtk
