// What is dropped on the web view never reaches the page's engine as an address to load: the
// engine would load a dropped address in the main frame by itself, running a javascript: one in
// the page, with no policy decision. Drops that bring addresses (a link, a file) are taken here
// before the engine's own handler sees them: a file is refused, an address is followed as a
// link of the page would be. Text dropped in a field of the page is left to the engine.
#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <string>

namespace tramil::desktop::gtk {

class DropGuard {
  public:
    DropGuard(std::function<void(const std::string& uri)> on_address,
              std::function<void()> on_file);
    ~DropGuard();
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;

    void attach(GtkWidget* view);

  private:
    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self);
    static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                      GtkSelectionData* data, guint info, guint time,
                                      gpointer self);
    void dropped(GtkSelectionData* data);

    std::function<void(const std::string& uri)> on_address_;
    std::function<void()> on_file_;
    GtkWidget* view_ = nullptr;
    // The drop whose data was asked for here, until it arrives.
    GdkDragContext* taking_ = nullptr;
};

} // namespace tramil::desktop::gtk
