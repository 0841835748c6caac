/*
 * Builds a modal dialog and keeps at most one open per parent window, with the parent's object
 * data as the record of it. Showing the dialog stores its pointer there, and a later call finds
 * that pointer and presents the open window instead of building another. A response destroys the
 * dialog, and the destroy handler clears the record.
 */
#include "desktop/gtk/about_dialog.hpp"

#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"

#include <algorithm>

namespace tramil::desktop::gtk {
namespace {

constexpr const char* OPEN_DIALOG = "tramil-about-dialog";

void on_response(GtkDialog* dialog, gint, gpointer) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs whether the dialog goes by a response or along with its parent. Without it the parent would
// keep a pointer to a destroyed widget, and the next show_about_dialog would present that.
void on_destroy(GtkWidget*, gpointer parent) {
    g_object_set_data(G_OBJECT(parent), OPEN_DIALOG, nullptr);
}

// The text is read as Pango markup, so callers escape plain text first: a bare & or < in a product
// name would make it fail to parse.
GtkWidget* centred_label(const std::string& markup) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_selectable(GTK_LABEL(label), FALSE);
    return label;
}

// Wide enough for a frame drawn by the window manager to show the whole title beside its buttons:
// the title's width in the dialog's font, and room for the buttons and the margins.
int width_for_title(GtkWidget* dialog, const std::string& title) {
    constexpr int MINIMUM = 320;
    constexpr int FRAME_ROOM = 200;
    auto layout =
        GObjectRef<PangoLayout>::adopt(gtk_widget_create_pango_layout(dialog, title.c_str()));
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    // A title 100 pixels wide needs 300, so the minimum of 320 is used; one 250 pixels wide gives
    // 450.
    return std::max(MINIMUM, width + FRAME_ROOM);
}

} // namespace

void show_about_dialog(GtkWindow* parent, const std::string& product_name,
                       const std::string& version) {
    if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(parent), OPEN_DIALOG))) {
        gtk_window_present(open);
        return;
    }
    std::string title = "Acerca de " + product_name;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        title.c_str(), parent,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "Cerrar",
        GTK_RESPONSE_CLOSE, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    // The user cannot resize the window, so the width has to be right from the start; -1 leaves
    // the height to the content.
    gtk_widget_set_size_request(dialog, width_for_title(dialog, title), -1);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_set_spacing(GTK_BOX(content), 8);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 18);
    // The pixbuf still belongs to the parent window and is not released here. A parent without an
    // icon gets a dialog without an image.
    if (GdkPixbuf* icon = gtk_window_get_icon(parent)) {
        GtkWidget* image = gtk_image_new_from_pixbuf(icon);
        std::string icon_name = "Icono de " + product_name;
        // An image has no text of its own, so this name is what a screen reader can announce.
        atk_object_set_name(gtk_widget_get_accessible(image), icon_name.c_str());
        gtk_box_pack_start(GTK_BOX(content), image, FALSE, FALSE, 0);
    }
    GText name(g_markup_printf_escaped("<span size=\"x-large\" weight=\"bold\">%s</span>",
                                       product_name.c_str()));
    gtk_box_pack_start(GTK_BOX(content), centred_label(name.get()), FALSE, FALSE, 0);
    GText shown_version(g_markup_printf_escaped("Versión %s", version.c_str()));
    gtk_box_pack_start(GTK_BOX(content), centred_label(shown_version.get()), FALSE, FALSE, 0);

    // The parent takes no reference to the dialog, which is why the destroy handler below has to
    // clear this entry.
    g_object_set_data(G_OBJECT(parent), OPEN_DIALOG, dialog);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), parent);
    gtk_widget_show_all(dialog);
}

} // namespace tramil::desktop::gtk
