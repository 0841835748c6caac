#include "desktop/gtk/menu_items.hpp"

#include "desktop/gtk/accelerator.hpp"
#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/user_data.hpp"
#include "desktop/main_thread.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace tramil::desktop::gtk {
namespace {

struct Activation {
    std::shared_ptr<const std::function<void(const std::string&)>> on_activate;
    std::string id;
};

void on_item_activated(GtkMenuItem*, gpointer data) {
    guard_callback([data] {
        const Activation& activation = UserData<Activation>::of(data);
        if (*activation.on_activate) {
            (*activation.on_activate)(activation.id);
        }
    });
}

// A shortcut works whenever the item is enabled, also while its window is hidden, as menu
// shortcuts of an application do; GTK's default asks for a window on screen.
gboolean on_can_activate_accel(GtkWidget* widget, guint, gpointer) {
    return gtk_widget_is_sensitive(widget);
}

void add_accelerator(GtkWidget* widget, const std::optional<Shortcut>& shortcut,
                     GtkAccelGroup* group) {
    if (!shortcut || group == nullptr) {
        return;
    }
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator(*shortcut).c_str(), &key, &modifiers);
    if (key == 0) {
        return;
    }
    gtk_widget_add_accelerator(widget, "activate", group, key, modifiers, GTK_ACCEL_VISIBLE);
    g_signal_connect(widget, "can-activate-accel", G_CALLBACK(on_can_activate_accel), nullptr);
}

// The editing actions' own keys, which the web view handles itself (in a text field and on the
// page alike, and where the page listens for them): the menu shows them without taking them.
struct EditingKey {
    std::string_view id;
    guint key;
    GdkModifierType modifiers;
};
constexpr std::array<EditingKey, 6> EDITING_KEYS = {{
    {"predefined:undo", GDK_KEY_z, GDK_CONTROL_MASK},
    {"predefined:redo", GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
    {"predefined:cut", GDK_KEY_x, GDK_CONTROL_MASK},
    {"predefined:copy", GDK_KEY_c, GDK_CONTROL_MASK},
    {"predefined:paste", GDK_KEY_v, GDK_CONTROL_MASK},
    {"predefined:select-all", GDK_KEY_a, GDK_CONTROL_MASK},
}};

void show_editing_key(GtkWidget* widget, const MenuItem& item) {
    if (item.kind != MenuItem::Kind::Predefined || item.shortcut) {
        return;
    }
    for (const EditingKey& editing : EDITING_KEYS) {
        if (item.id == editing.id) {
            GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
            if (GTK_IS_ACCEL_LABEL(label)) {
                gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), editing.key, editing.modifiers);
            }
            return;
        }
    }
}

// The label in GTK's mnemonic notation: underscores doubled, one before the mnemonic letter. The
// letter chooses the item with Alt in the menu bar, or alone in an open menu, and its first
// occurrence in the label is underlined.
std::string mnemonic_label(const std::string& label, const std::string& mnemonic) {
    std::string marked;
    bool placed = mnemonic.empty();
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (!placed && label.compare(i, mnemonic.size(), mnemonic) == 0) {
            marked += '_';
            placed = true;
        }
        marked += label[i];
        if (label[i] == '_') {
            marked += '_';
        }
    }
    return marked;
}

GtkWidget* new_menu_item(const MenuItem& item) {
    if (item.mnemonic.empty()) {
        return gtk_menu_item_new_with_label(item.label.c_str());
    }
    return gtk_menu_item_new_with_mnemonic(mnemonic_label(item.label, item.mnemonic).c_str());
}

void append_items(GtkMenuShell* shell, const std::vector<MenuItem>& items, const MenuBuild& build,
                  const std::shared_ptr<const std::function<void(const std::string&)>>& dispatch) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Separator) {
            gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
            continue;
        }
        GtkWidget* widget = new_menu_item(item);
        gtk_menu_shell_append(shell, widget);
        if (item.kind == MenuItem::Kind::Submenu) {
            GtkWidget* submenu = gtk_menu_new();
            if (build.accelerators != nullptr) {
                gtk_menu_set_accel_group(GTK_MENU(submenu), build.accelerators);
            }
            append_items(GTK_MENU_SHELL(submenu), item.children, build, dispatch);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
            continue;
        }
        bool enabled = item.enabled;
        if (item.kind == MenuItem::Kind::Predefined && !build.available(item.id)) {
            enabled = false;
        }
        gtk_widget_set_sensitive(widget, enabled);
        add_accelerator(widget, item.shortcut, build.accelerators);
        show_editing_key(widget, item);
        if (!item.id.empty()) {
            g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activated),
                                  UserData<Activation>::make(Activation{dispatch, item.id}),
                                  UserData<Activation>::destroy_closure, GConnectFlags{});
            if (build.handles != nullptr) {
                build.handles->insert_or_assign(item.id,
                                                std::make_shared<GtkMenuItemHandle>(widget));
            }
        }
    }
}

} // namespace

GtkMenuItemHandle::GtkMenuItemHandle(GtkWidget* item) : item_(item) {
    g_signal_connect(item_, "destroy", G_CALLBACK(on_destroy), this);
}

GtkMenuItemHandle::~GtkMenuItemHandle() {
    if (item_ != nullptr) {
        g_signal_handlers_disconnect_by_data(item_, this);
    }
}

void GtkMenuItemHandle::on_destroy(GtkWidget*, gpointer self) {
    static_cast<GtkMenuItemHandle*>(self)->item_ = nullptr;
}

void GtkMenuItemHandle::set_text(const std::string& text) {
    assert_main_thread();
    if (item_ == nullptr) {
        return;
    }
    // Setting a label notifies even when it stays the same, and the tray's exported menu then
    // parses it again; the status texts are set every poller cycle, mostly unchanged.
    const gchar* shown = gtk_menu_item_get_label(GTK_MENU_ITEM(item_));
    if (shown != nullptr && text == shown) {
        return;
    }
    gtk_menu_item_set_label(GTK_MENU_ITEM(item_), text.c_str());
}

void append_menu_items(GtkMenuShell* shell, const std::vector<MenuItem>& items,
                       const MenuBuild& build) {
    auto dispatch =
        std::make_shared<const std::function<void(const std::string&)>>(build.on_activate);
    append_items(shell, items, build, dispatch);
}

} // namespace tramil::desktop::gtk
