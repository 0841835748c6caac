// Owners of the GLib values that are not GObjects (those have GObjectRef), each released with
// its own function.
#pragma once

#include <glib.h>
#include <memory>

namespace tramil::desktop::gtk {

namespace release {
struct Text {
    void operator()(gchar* text) const { g_free(text); }
};
struct Error {
    void operator()(GError* error) const { g_error_free(error); }
};
struct Uri {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct Bytes {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct Variant {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct Checksum {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};
// The list's cells only; what they point to belongs to someone else.
struct List {
    void operator()(GList* list) const { g_list_free(list); }
};
} // namespace release

using GText = std::unique_ptr<gchar, release::Text>;
using GErrorHolder = std::unique_ptr<GError, release::Error>;
using GUriHolder = std::unique_ptr<GUri, release::Uri>;
using GBytesHolder = std::unique_ptr<GBytes, release::Bytes>;
using GVariantHolder = std::unique_ptr<GVariant, release::Variant>;
using GChecksumHolder = std::unique_ptr<GChecksum, release::Checksum>;
using GListHolder = std::unique_ptr<GList, release::List>;

} // namespace tramil::desktop::gtk
