#include "desktop/gtk/page_settings.hpp"

#include <array>
#include <memory>
#include <string_view>

namespace tramil::desktop::gtk {
namespace {

// The engine's features that open connections ahead of a request (WebKitGTK 2.42 and later).
constexpr std::array<std::string_view, 3> CONNECTING_FEATURES = {
    "LinkPreconnect", "LinkDNSPrefetch", "LinkPreconnectEarlyHints"};

struct FeatureListRelease {
    void operator()(WebKitFeatureList* list) const { webkit_feature_list_unref(list); }
};

} // namespace

void close_side_doors(WebKitSettings* settings) {
    // The settings once named for hyperlink auditing and DNS prefetching no longer act in this
    // engine: it prefetches only for <link rel=dns-prefetch>, a feature turned off here, and the
    // web-process module cancels the pings.
    std::unique_ptr<WebKitFeatureList, FeatureListRelease> features(
        webkit_settings_get_all_features());
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
        const char* identifier = webkit_feature_get_identifier(feature);
        for (std::string_view name : CONNECTING_FEATURES) {
            if (identifier != nullptr && name == identifier) {
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
            }
        }
    }
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
}

} // namespace tramil::desktop::gtk
