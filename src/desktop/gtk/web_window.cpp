#include "desktop/gtk/web_window.hpp"

#include "base/fault.hpp"
#include "base/log.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/glib_holders.hpp"
#include "desktop/gtk/gobject_ref.hpp"
#include "desktop/gtk/page_settings.hpp"
#include "desktop/gtk/source_holder.hpp"
#include "desktop/gtk/user_data.hpp"
#include "desktop/gtk/window_fill.hpp"
#include "desktop/main_thread.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gdk/gdkwayland.h>
#include <span>
#include <string>
#include <vector>

namespace tramil::desktop::gtk {
namespace {

constexpr int ICON_SIDE = 32;
// How much of a window's top edge must lie on a monitor for its title bar to be reachable.
constexpr int TITLE_BAR_HEIGHT = 32;
constexpr int TITLE_BAR_MIN_WIDTH = 64;

// The pixels outlive the application, so the image can share them.
GdkPixbuf* window_icon(std::span<const std::uint8_t> pixels) {
    static GdkPixbuf* icon = [pixels] {
        if (pixels.size() != ICON_SIDE * ICON_SIDE * 4) {
            raise_fault("window icon: " + std::to_string(pixels.size()) + " bytes");
        }
        return gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, ICON_SIDE,
                                        ICON_SIDE, ICON_SIDE * 4, nullptr, nullptr);
    }();
    return icon;
}

// The window's icons, smallest first: the PNG sizes of the themed icon `name` when the theme has
// them (an installed copy), else the compiled-in icon. Never by name and never the scalable one:
// GTK loads a named icon in every size the theme has, the SVG among them, and that brings an SVG
// renderer into the process.
GList* window_icons(std::span<const std::uint8_t> pixels, const std::string& name) {
    static GList* icons = [pixels, &name] {
        GList* list = nullptr;
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        if (!name.empty() && gtk_icon_theme_has_icon(theme, name.c_str())) {
            gint* sizes = gtk_icon_theme_get_icon_sizes(theme, name.c_str());
            std::vector<int> fixed;
            for (gint* size = sizes; *size != 0; ++size) {
                if (*size > 0) { // -1 is the scalable one
                    fixed.push_back(*size);
                }
            }
            g_free(sizes);
            std::sort(fixed.begin(), fixed.end());
            int last = 0;
            for (int size : fixed) {
                GdkPixbuf* loaded = gtk_icon_theme_load_icon(theme, name.c_str(), size,
                                                             GTK_ICON_LOOKUP_NO_SVG, nullptr);
                if (loaded == nullptr) {
                    continue;
                }
                if (gdk_pixbuf_get_width(loaded) <= last) {
                    g_object_unref(loaded); // a size the theme gave from another one
                    continue;
                }
                last = gdk_pixbuf_get_width(loaded);
                list = g_list_append(list, loaded);
            }
        }
        if (list == nullptr) {
            list = g_list_append(list, g_object_ref(window_icon(pixels)));
        }
        return list;
    }();
    return icons;
}

int to_pixels(double logical) {
    if (!std::isfinite(logical) || logical < 1) {
        return 1;
    }
    return static_cast<int>(std::lround(std::min(logical, 100000.0)));
}

// Whether some monitor shows enough of the title bar of a window whose frame starts at (x, y):
// its full height over a stretch of its width.
bool title_bar_on_a_monitor(GdkDisplay* display, int x, int y, int width) {
    GdkRectangle bar{x, y, std::max(width, 1), TITLE_BAR_HEIGHT};
    int needed = std::min(bar.width, TITLE_BAR_MIN_WIDTH);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle geometry;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
        GdkRectangle shown;
        if (gdk_rectangle_intersect(&bar, &geometry, &shown) && shown.width >= needed &&
            shown.height >= TITLE_BAR_HEIGHT) {
            return true;
        }
    }
    return false;
}

// The monitor a new window opens on: the primary one, else the first.
GdkMonitor* opening_monitor(GdkDisplay* display) {
    GdkMonitor* found = gdk_display_get_primary_monitor(display);
    if (found == nullptr && gdk_display_get_n_monitors(display) > 0) {
        found = gdk_display_get_monitor(display, 0);
    }
    return found;
}

// The web-process module's message for a script to evaluate in the page, "s"; answered with
// "(bs)", whether it ran and its completion value as JSON text, or what it threw.
constexpr const char* EVALUATE_MESSAGE = "evaluate";

// One evaluation: answered once, by the script's completion or by the deadline.
struct Evaluation {
    std::function<void(Result<std::string>)> done;
    GObjectRef<GCancellable> cancellable = GObjectRef<GCancellable>::adopt(g_cancellable_new());
    SourceHolder timer;
    std::string script; // kept for a page without the module

    void answer(Result<std::string> result) {
        if (!done) {
            return;
        }
        auto callback = std::move(done);
        done = nullptr;
        timer.reset();
        callback(std::move(result));
    }
};

// An evaluation's share, as the user data of its deadline and of the engine's answer.
using EvaluationShare = UserData<std::shared_ptr<Evaluation>>;
using EvaluationHolder = std::unique_ptr<std::shared_ptr<Evaluation>>;

// Only where the module does not run: the engine's own evaluation brings the value over into a
// JavaScript context of this process.
void on_evaluated_here(GObject* source, GAsyncResult* result, gpointer data) {
    EvaluationHolder holder = EvaluationShare::adopt(data);
    guard_callback([&] {
        GError* raw_error = nullptr;
        auto value = GObjectRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, &raw_error));
        GErrorHolder error(raw_error);
        if (!value) {
            (*holder)->answer(
                Error{ErrorKind::Other, error ? error->message : "evaluation failed"});
            return;
        }
        GText json(jsc_value_to_json(value.get(), 0));
        (*holder)->answer(std::string(json ? json.get() : "null"));
    });
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    EvaluationHolder holder = EvaluationShare::adopt(data);
    guard_callback([&] {
        GError* raw_error = nullptr;
        auto reply =
            GObjectRef<WebKitUserMessage>::adopt(webkit_web_view_send_message_to_page_finish(
                WEBKIT_WEB_VIEW(source), result, &raw_error));
        GErrorHolder error(raw_error);
        Evaluation& evaluation = **holder;
        if (error && g_error_matches(error.get(), WEBKIT_USER_MESSAGE_ERROR,
                                     WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE)) {
            if (evaluation.done) {
                const std::string& script = evaluation.script;
                webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(source), script.data(),
                                                    static_cast<gssize>(script.size()), nullptr,
                                                    nullptr, evaluation.cancellable.get(),
                                                    on_evaluated_here, holder.release());
            }
            return;
        }
        GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
        if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) {
            evaluation.answer(
                Error{ErrorKind::Other, error ? error->message : "evaluation failed"});
            return;
        }
        gboolean ok = FALSE;
        const char* text = nullptr;
        g_variant_get(parameters, "(b&s)", &ok, &text);
        if (ok == FALSE) {
            evaluation.answer(Error{ErrorKind::Other, text});
            return;
        }
        evaluation.answer(std::string(text));
    });
}

gboolean on_evaluation_deadline(gpointer data) {
    guard_callback([data] {
        Evaluation& evaluation = *EvaluationShare::of(data);
        evaluation.timer.reset();
        g_cancellable_cancel(evaluation.cancellable.get());
        evaluation.answer(Error{ErrorKind::TimedOut, "the script did not finish in time"});
    });
    return G_SOURCE_REMOVE;
}

std::optional<GdkRGBA> parse_colour(const std::string& colour) {
    GdkRGBA rgba;
    if (colour.empty() || !gdk_rgba_parse(&rgba, colour.c_str())) {
        return std::nullopt;
    }
    return rgba;
}

} // namespace

WebWindow::WebWindow(const WindowOptions& options, WebWindowSetup setup)
    : label_(options.label), load_watch_(options.handlers, options.commit_limit),
      page_events_(options.handlers, options.origins, std::move(setup.web_extension),
                   options.download_origins),
      bridge_(options.label, std::move(setup.commands)),
      context_menu_(options.context_menu, std::move(setup.on_menu_event)),
      drop_guard_([this](const std::string& uri) { page_events_.follow(uri); },
                  options.handlers.on_dropped_file),
      dialogs_(setup.product_name), on_state_changed_(std::move(setup.on_state_changed)),
      can_hide_(std::move(setup.can_hide)) {
    // The view and its first load come first: the load starts the web process, the longest
    // step before the page paints, which then goes on while the window is built and shown.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context,
                                         "user-content-manager", manager, nullptr));
    manager_ref_ = GObjectRef<WebKitUserContentManager>::adopt(manager);
    // Ours until the window holds it too.
    view_ref_ = GObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view_)));
    std::optional<GdkRGBA> background = parse_colour(options.background);
    if (background) {
        // The view paints this until the page does.
        webkit_web_view_set_background_color(view_, &*background);
    }
    // Nothing connects anywhere on a page's behalf before the policy decides.
    close_side_doors(webkit_web_view_get_settings(view_));
    bridge_.attach(view_, manager, [this] { return page_events_.guarded(); });
    load_watch_.attach(view_); // before the page events, whose load-failed ends the signal
    page_events_.attach(view_);
    context_menu_.attach(view_);
    drop_guard_.attach(GTK_WIDGET(view_));
    if (!options.url.empty()) {
        navigate(options.url);
    }

    // Every window of the process (dialogs, file choosers) shows the same pixels.
    GList* icons = window_icons(setup.window_icon_rgba, setup.icon_name);
    gtk_window_set_default_icon_list(icons);
    window_ = gtk_application_window_new(setup.application);
    window_ref_ = GObjectRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(window_)));
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_icon_list(window, icons);
    gtk_window_set_default_size(window, to_pixels(options.width), to_pixels(options.height));
    if (options.min_width > 0 || options.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = to_pixels(options.min_width);
        hints.min_height = to_pixels(options.min_height);
        // Never more than the monitor's work area (a small one, or a large scale factor).
        if (GdkMonitor* found = opening_monitor(gtk_widget_get_display(window_))) {
            GdkRectangle area;
            gdk_monitor_get_workarea(found, &area); // logical pixels in GTK3
            hints.min_width = std::min(hints.min_width, std::max(area.width, 1));
            hints.min_height = std::min(hints.min_height, std::max(area.height, 1));
        }
        min_width_ = hints.min_width;
        min_height_ = hints.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_widget_add_events(window_, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
    if (background) {
        // The window under the view, before the view first paints.
        paint_window_background(options.background);
    }
    if (setup.menu_bar) {
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_pack_start(GTK_BOX(column), setup.menu_bar(window, view_), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view_), TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window_), column);
    } else {
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    }
    dialogs_.attach(view_, window);

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
    on_filled_by_hand(window, [this] {
        if (on_state_changed_) {
            on_state_changed_();
        }
    });

    normal_.width = to_pixels(options.width);
    normal_.height = to_pixels(options.height);
    if (setup.saved) {
        restore(*setup.saved);
    } else {
        fit_first_size(options);
    }
    gtk_widget_show_all(window_);
}

WebWindow::~WebWindow() {
    load_watch_.detach();
    g_signal_handlers_disconnect_by_data(window_, this);
    on_filled_by_hand(GTK_WINDOW(window_), nullptr);
    dialogs_.cancel_all();
    gtk_widget_destroy(window_);
    window_ref_.reset();
}

void WebWindow::restore(const WindowState& saved) {
    GtkWindow* window = GTK_WINDOW(window_);
    normal_ = saved;
    decorated_ = saved.decorated;
    pending_size_ = Size{static_cast<double>(saved.width), static_cast<double>(saved.height)};
    pending_until_configure_ = true;
    gtk_window_set_default_size(window, saved.width, saved.height);
    if (saved.x && saved.y) {
        if (title_bar_on_a_monitor(gtk_widget_get_display(window_), *saved.x, *saved.y,
                                   saved.width)) {
            gtk_window_move(window, *saved.x, *saved.y);
        } else {
            log::log_line("ventana: la posición guardada (" + std::to_string(*saved.x) + ", " +
                          std::to_string(*saved.y) +
                          ") deja la barra de título fuera de las pantallas; se centra");
            normal_.x.reset();
            normal_.y.reset();
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        }
    }
    gtk_window_set_decorated(window, saved.decorated);
    if (saved.maximized) {
        Rect normal{0, 0, saved.width, saved.height};
        if (normal_.x && normal_.y) {
            normal.x = *normal_.x;
            normal.y = *normal_.y;
        } else {
            gtk_window_get_position(window, &normal.x, &normal.y); // where it would open
        }
        maximize_before_showing(window, normal);
    }
    // Full screen is not brought back: someone who quit in full screen opens a window, as other
    // desktop programs do (the saved state still says it, for what the window was).
}

void WebWindow::paint_window_background(const std::string& colour) {
    GObjectRef<GtkCssProvider> css = GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    std::string rule = "window { background-color: " + colour + "; }";
    if (gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr)) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                       GTK_STYLE_PROVIDER(css.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
}

void WebWindow::fit_first_size(const WindowOptions& options) {
    GdkMonitor* found = opening_monitor(gtk_widget_get_display(window_));
    if (!options.first_size || found == nullptr) {
        return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(found, &area); // logical pixels in GTK3
    Size size =
        options.first_size(Size{static_cast<double>(area.width), static_cast<double>(area.height)});
    normal_.width = to_pixels(size.width);
    normal_.height = to_pixels(size.height);
    gtk_window_set_default_size(GTK_WINDOW(window_), normal_.width, normal_.height);
}

WindowState WebWindow::state() {
    GtkWindow* window = GTK_WINDOW(window_);
    if (gtk_widget_get_visible(window_)) {
        remember_geometry();
    }
    WindowState state = normal_;
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkWindowState flags = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
    const FillByHand* by_hand = filled_by_hand(window);
    state.maximized = gtk_window_is_maximized(window) || (by_hand && by_hand->maximized());
    state.fullscreen =
        (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0 || (by_hand && by_hand->fullscreen());
    state.decorated = gtk_window_get_decorated(window);
    decorated_ = state.decorated;
    return state;
}

WindowState WebWindow::remembered_state() const {
    WindowState state = normal_;
    const FillByHand* by_hand = filled_by_hand(GTK_WINDOW(window_));
    state.maximized =
        (flags_ & GDK_WINDOW_STATE_MAXIMIZED) != 0 || (by_hand && by_hand->maximized());
    state.fullscreen =
        (flags_ & GDK_WINDOW_STATE_FULLSCREEN) != 0 || (by_hand && by_hand->fullscreen());
    state.decorated = decorated_;
    return state;
}

void WebWindow::remember_geometry() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkWindowState flags = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
    // Filled by hand, the window's place is not its own: the one before stays.
    if ((flags & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                  GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0 ||
        gdk == nullptr || filled_by_hand(GTK_WINDOW(window_)) != nullptr) {
        return;
    }
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    normal_.width = width;
    normal_.height = height;
    // A Wayland client can neither read nor choose where its window is (what it reads is an
    // offset inside its own surface); the position remembered from an X11 session stays.
    if (!GDK_IS_WAYLAND_DISPLAY(gdk_window_get_display(gdk))) {
        normal_.x = x;
        normal_.y = y;
    }
}

gboolean WebWindow::on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    // Closing only hides the window, the application keeps running; with nothing on screen to
    // bring a hidden window back it is minimized instead.
    guard_callback([&] {
        auto* self = static_cast<WebWindow*>(data);
        if (!self->can_hide_ || self->can_hide_()) {
            gtk_widget_hide(widget);
        } else {
            gtk_window_iconify(GTK_WINDOW(widget));
        }
    });
    return TRUE;
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<WebWindow*>(data);
        if (self->pending_size_ && (self->pending_until_configure_ ||
                                    (event->width == to_pixels(self->pending_size_->width) &&
                                     event->height == to_pixels(self->pending_size_->height)))) {
            self->pending_size_.reset();
            self->pending_until_configure_ = false;
        }
        self->fit_frame_in_work_area();
        self->remember_geometry();
        if (self->on_state_changed_) {
            self->on_state_changed_();
        }
    });
    return FALSE;
}

// The window with its window manager's frame, in logical pixels. An X11 window manager says how
// far its frame reaches (_NET_FRAME_EXTENTS, in pixels of the screen); GDK's own reckoning,
// which walks up to the frame's window, lags behind it under a scale factor.
GdkRectangle frame_rectangle(GdkWindow* gdk, int width, int height) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    GdkAtom type = nullptr;
    int format = 0, length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                          gdk_atom_intern_static_string("CARDINAL"), 0, 4, FALSE, &type, &format,
                          &length, &data)) {
        return frame;
    }
    // Format 32 comes as longs, whatever their size.
    std::array<gulong, 4> extents{};
    if (format == 32 && length == static_cast<int>(sizeof(extents))) {
        std::memcpy(extents.data(), data, sizeof(extents));
        int scale = std::max(gdk_window_get_scale_factor(gdk), 1);
        auto logical = [scale](gulong value) {
            return static_cast<int>((value + static_cast<gulong>(scale) - 1) /
                                    static_cast<gulong>(scale));
        };
        int x = 0, y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        int left = logical(extents[0]), right = logical(extents[1]);
        int top = logical(extents[2]), bottom = logical(extents[3]);
        frame = {x - left, y - top, width + left + right, height + top + bottom};
    }
    g_free(data);
    return frame;
}

// How many times the window is put back inside the work area while the window manager takes it
// on.
constexpr int MAX_FRAME_FIXES = 3;

void WebWindow::fit_frame_in_work_area() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (frame_checked_ || gdk == nullptr || !gtk_widget_get_mapped(window_) ||
        (flags_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                   GDK_WINDOW_STATE_ICONIFIED)) != 0 ||
        filled_by_hand(GTK_WINDOW(window_)) != nullptr) {
        return;
    }
    GtkWindow* window = GTK_WINDOW(window_);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    GdkRectangle frame = frame_rectangle(gdk, width, height);
    int frame_width = std::max(frame.width - width, 0);
    int frame_height = std::max(frame.height - height, 0);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), gdk);
    if (monitor == nullptr) {
        return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    bool framed = frame_width > 0 || frame_height > 0;
    bool inside = frame.x >= area.x && frame.y >= area.y &&
                  frame.x + frame.width <= area.x + area.width &&
                  frame.y + frame.height <= area.y + area.height;
    // Once it is framed and inside, or after a few tries (a window manager that places it as it
    // likes while it takes the window on), later sizes and places are the user's.
    if (inside || frame_fixes_ >= MAX_FRAME_FIXES) {
        frame_checked_ = framed;
        return;
    }
    if (!framed && frame.width <= area.width && frame.height <= area.height) {
        return;
    }
    int fit_width = std::max(std::min(width, area.width - frame_width), 1);
    int fit_height = std::max(std::min(height, area.height - frame_height), 1);
    // The frame of that size, moved the least that puts it inside the work area; the move is
    // relative, in whatever terms the toolkit and the window manager agree on for positions.
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    int left = std::clamp(frame.x, area.x,
                          std::max(area.x, area.x + area.width - (fit_width + frame_width)));
    int top = std::clamp(frame.y, area.y,
                         std::max(area.y, area.y + area.height - (fit_height + frame_height)));
    GdkRectangle wanted{x + left - frame.x, y + top - frame.y, fit_width, fit_height};
    // Asked already: the window manager has not answered yet.
    if (frame_fix_ && gdk_rectangle_equal(&*frame_fix_, &wanted)) {
        return;
    }
    frame_fix_ = wanted;
    ++frame_fixes_;
    if (min_width_ > fit_width || min_height_ > fit_height) {
        GdkGeometry hints{};
        min_width_ = hints.min_width = std::min(min_width_, fit_width);
        min_height_ = hints.min_height = std::min(min_height_, fit_height);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (fit_width != width || fit_height != height) {
        log::log_line("ventana: con su marco (" + std::to_string(frame.width) + "×" +
                      std::to_string(frame.height) + ") no cabe en el área de trabajo (" +
                      std::to_string(area.width) + "×" + std::to_string(area.height) +
                      "); se pone " + std::to_string(fit_width) + "×" + std::to_string(fit_height));
        gtk_window_resize(window, fit_width, fit_height);
    }
    gtk_window_move(window, wanted.x, wanted.y);
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    guard_callback([&] {
        auto* self = static_cast<WebWindow*>(data);
        self->flags_ = event->new_window_state;
        if (self->on_state_changed_) {
            self->on_state_changed_();
        }
    });
    return FALSE;
}

gboolean WebWindow::on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer data) {
    static_cast<WebWindow*>(data)->visibility_ = event->state;
    return FALSE;
}

void WebWindow::show() {
    assert_main_thread();
    gtk_widget_show(window_);
}

void WebWindow::hide() {
    assert_main_thread();
    gtk_widget_hide(window_);
}

void WebWindow::unminimize() {
    assert_main_thread();
    GtkWindow* window = GTK_WINDOW(window_);
    // A Wayland client can neither tell that its window is minimized nor bring it back, and a
    // compositor lets a window come forward only when asked with a token that a second start
    // does not carry. One that is not the active window is shown afresh, which every compositor
    // puts in front: a second start or the tray never leaves it lost.
    if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window_)) &&
        gtk_widget_get_visible(window_) && !gtk_window_is_active(window)) {
        gtk_widget_hide(window_);
        gtk_widget_show(window_);
        return;
    }
    gtk_window_deiconify(window);
}

void WebWindow::focus() {
    assert_main_thread();
    gtk_window_present(GTK_WINDOW(window_));
}

bool WebWindow::is_visible() const {
    assert_main_thread();
    return gtk_widget_get_visible(window_);
}

bool WebWindow::has_open_dialog() const {
    assert_main_thread();
    return dialogs_.has_open();
}

bool WebWindow::is_loading() const {
    assert_main_thread();
    return load_watch_.pending();
}

void WebWindow::set_commit_limit(std::chrono::milliseconds limit) {
    assert_main_thread();
    load_watch_.set_commit_limit(limit);
}

bool WebWindow::is_on_screen() const {
    assert_main_thread();
    if (!gtk_widget_get_visible(window_) || !gtk_widget_get_mapped(window_)) {
        return false;
    }
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk == nullptr ||
        (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN))) {
        return false;
    }
    return visibility_ != GDK_VISIBILITY_FULLY_OBSCURED;
}

std::string WebWindow::current_url() const {
    assert_main_thread();
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr ? uri : requested_url_;
}

bool WebWindow::navigate(const std::string& url) {
    assert_main_thread();
    requested_url_ = url;
    load_watch_.expect(url);
    webkit_web_view_load_uri(view_, url.c_str());
    return true;
}

bool WebWindow::reload() {
    assert_main_thread();
    load_watch_.expect(current_url());
    webkit_web_view_reload(view_);
    return true;
}

void WebWindow::evaluate(const std::string& script, std::chrono::milliseconds deadline,
                         std::function<void(Result<std::string>)> done) {
    assert_main_thread();
    auto evaluation = std::make_shared<Evaluation>();
    evaluation->done = std::move(done);
    auto interval = static_cast<guint>(std::clamp<long long>(deadline.count(), 0, G_MAXINT));
    evaluation->timer = SourceHolder(
        g_timeout_add_full(G_PRIORITY_DEFAULT, interval, on_evaluation_deadline,
                           EvaluationShare::make(evaluation), EvaluationShare::destroy));
    gpointer holder = EvaluationShare::make(evaluation);
    // A message carries UTF-8 text without NUL; any other script goes the engine's own way.
    if (!g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr)) {
        webkit_web_view_evaluate_javascript(
            view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
            evaluation->cancellable.get(), on_evaluated_here, holder);
        return;
    }
    evaluation->script = script;
    webkit_web_view_send_message_to_page(
        view_, webkit_user_message_new(EVALUATE_MESSAGE, g_variant_new_string(script.c_str())),
        evaluation->cancellable.get(), on_evaluated, holder);
}

Size WebWindow::logical_size() const {
    assert_main_thread();
    if (pending_size_) {
        return *pending_size_;
    }
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return {static_cast<double>(width), static_cast<double>(height)};
}

GdkMonitor* WebWindow::monitor() const {
    return monitor_of(GTK_WINDOW(window_));
}

std::optional<Size> WebWindow::monitor_size() const {
    assert_main_thread();
    GdkMonitor* found = monitor();
    if (found == nullptr) {
        return std::nullopt;
    }
    GdkRectangle geometry;
    gdk_monitor_get_geometry(found, &geometry); // logical pixels in GTK3
    return Size{static_cast<double>(geometry.width), static_cast<double>(geometry.height)};
}

void WebWindow::set_logical_size(Size size) {
    assert_main_thread();
    // The window system never goes below the minimum size.
    int width = std::max(to_pixels(size.width), min_width_);
    int height = std::max(to_pixels(size.height), min_height_);
    pending_size_ = Size{static_cast<double>(width), static_cast<double>(height)};
    pending_until_configure_ = false;
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void WebWindow::center() {
    assert_main_thread();
    GdkMonitor* found = monitor();
    if (found == nullptr) {
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(found, &area);
    Size size = logical_size();
    int x = area.x + (area.width - to_pixels(size.width)) / 2;
    int y = area.y + (area.height - to_pixels(size.height)) / 2;
    gtk_window_move(GTK_WINDOW(window_), std::max(x, area.x), std::max(y, area.y));
}

} // namespace tramil::desktop::gtk
