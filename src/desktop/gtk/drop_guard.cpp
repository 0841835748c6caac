/*
 * Takes over address drops with two handlers on the attached view. The drop handler picks a
 * target, records the drag context in taking_ and requests the data; the data handler accepts only
 * that context, ends the drag and hands the selection to dropped(). That extracts one address and
 * calls the file or the address callback.
 */
#include "desktop/gtk/drop_guard.hpp"

#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"

#include <array>
#include <string_view>

namespace tramil::desktop::gtk {
namespace {

// The targets that carry addresses, in the order asked for.
constexpr std::array<const char*, 3> ADDRESS_TARGETS = {"text/uri-list", "_NETSCAPE_URL",
                                                        "text/x-moz-url"};

GdkAtom address_target(GdkDragContext* context) {
    // Our order decides, not the source's: one listing text/x-moz-url before text/uri-list still
    // gives text/uri-list. Atoms are interned, so equal names compare equal as pointers.
    for (const char* name : ADDRESS_TARGETS) {
        GdkAtom wanted = gdk_atom_intern_static_string(name);
        for (GList* each = gdk_drag_context_list_targets(context); each != nullptr;
             each = each->next) {
            if (GDK_POINTER_TO_ATOM(each->data) == wanted) {
                return wanted;
            }
        }
    }
    return GDK_NONE;
}

// The first address of a drop: the first line of a URI list (comments skipped) or of a
// Netscape or Mozilla address (its title follows on the next line).
std::string first_address(GtkSelectionData* data) {
    const guchar* raw = gtk_selection_data_get_data(data);
    gint length = gtk_selection_data_get_length(data);
    if (raw == nullptr || length <= 0) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
    if (gtk_selection_data_get_target(data) == gdk_atom_intern_static_string("text/x-moz-url")) {
        // The length counts bytes and a UTF-16 unit takes two, so 8 bytes are 4 units. A failed
        // conversion gives null, then empty text and no address.
        GText utf8(g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(raw), length / 2, nullptr,
                                   nullptr, nullptr));
        text = utf8 ? utf8.get() : "";
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::string_view line =
            std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
        // CR and LF each end a line, so CRLF leaves an empty one to skip: in "#a\r\nb:c" start
        // goes 0, 3, 4 and b:c is returned.
        if (!line.empty() && line.front() != '#') {
            return std::string(line);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

} // namespace

DropGuard::DropGuard(std::function<void(const std::string& uri)> on_address,
                     std::function<void()> on_file)
    : on_address_(std::move(on_address)), on_file_(std::move(on_file)) {}

DropGuard::~DropGuard() {
    // The handlers carry this guard as their data, so they must go before it does.
    if (view_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
    }
}

void DropGuard::attach(GtkWidget* view) {
    view_ = view;
    // Connected before the view's own handlers run (they are the class's, run last).
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

gboolean DropGuard::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                 gpointer data) {
    return guard_callback([&]() -> gboolean {
        auto* self = static_cast<DropGuard*>(data);
        GdkAtom target = address_target(context);
        if (target == GDK_NONE) {
            return FALSE; // text and the like: the engine's drop
        }
        // Recorded before the request, so that data arriving during the call is already
        // recognised.
        self->taking_ = context;
        gtk_drag_get_data(widget, context, target, time);
        // TRUE ends the emission, which keeps the view's own drop handler from running.
        return TRUE;
    });
}

void DropGuard::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                      GtkSelectionData* selection, guint, guint time,
                                      gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<DropGuard*>(data);
        if (self->taking_ == nullptr || context != self->taking_) {
            return; // the engine's own request, while the drag moves over the page
        }
        // Cleared so that later data for the same context is left to the view.
        self->taking_ = nullptr;
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        // Deletion is not requested, so a source offering a move keeps its data.
        gtk_drag_finish(context, FALSE, FALSE, time);
        self->dropped(selection);
    });
}

void DropGuard::dropped(GtkSelectionData* data) {
    std::string address = first_address(data);
    if (address.empty()) {
        return;
    }
    GText scheme(g_uri_parse_scheme(address.c_str()));
    if (scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0) {
        if (on_file_) {
            on_file_();
        }
    } else if (on_address_) {
        on_address_(address);
    }
}

} // namespace tramil::desktop::gtk
