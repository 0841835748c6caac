/*
 * Refills WebKit's context menu with the configured items whenever it is about to open. Every item
 * shown gets an action named after its id, and when one is chosen that name alone decides between
 * an editing command on the view and the callback. Signal handlers carry a bare pointer to this
 * object, so it must not be moved or destroyed while they can still fire.
 */
#include "desktop/gtk/context_menu.hpp"

#include "desktop/gtk/callback_guard.hpp"
#include "desktop/gtk/gobject_ref.hpp"

#include <string_view>

namespace tramil::desktop::gtk {
namespace {

constexpr std::string_view PREDEFINED = "predefined:";

struct Editing {
    std::string_view action;
    const char* command;
    bool needs_selection;
    bool needs_editable;
};

constexpr Editing EDITING[] = {
    {"cut", WEBKIT_EDITING_COMMAND_CUT, true, true},
    {"copy", WEBKIT_EDITING_COMMAND_COPY, true, false},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE, false, true},
    {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL, false, false},
};

// "predefined:copy" loses its prefix and matches the "copy" row; a plain "copy" or an unlisted
// "predefined:reload" gives null.
const Editing* editing_of(std::string_view id) {
    if (!id.starts_with(PREDEFINED)) {
        return nullptr;
    }
    id.remove_prefix(PREDEFINED.size());
    for (const Editing& each : EDITING) {
        if (each.action == id) {
            return &each;
        }
    }
    return nullptr;
}

} // namespace

ContextMenu::ContextMenu(std::vector<MenuItem> items,
                         std::function<void(const std::string&)> on_menu_event)
    : items_(std::move(items)), on_menu_event_(std::move(on_menu_event)) {}

// The view is held without a reference, so it must still be alive here if one was attached.
ContextMenu::~ContextMenu() {
    if (view_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
    }
}

void ContextMenu::attach(WebKitWebView* view) {
    view_ = view;
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
}

gboolean ContextMenu::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                      WebKitHitTestResult* hit, gpointer self) {
    return guard_callback([&] {
        auto* context_menu = static_cast<ContextMenu*>(self);
        // The engine's items must go first: fill() takes an empty menu to mean that no separator
        // is due yet.
        webkit_context_menu_remove_all(menu);
        context_menu->fill(menu, hit);
        // TRUE keeps the engine from showing anything: no items, no menu.
        return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
    });
}

void ContextMenu::on_activate(GSimpleAction* action, GVariant*, gpointer self) {
    guard_callback([&] {
        auto* context_menu = static_cast<ContextMenu*>(self);
        std::string id = g_action_get_name(G_ACTION(action));
        if (const Editing* editing = editing_of(id)) {
            webkit_web_view_execute_editing_command(context_menu->view_, editing->command);
        } else if (context_menu->on_menu_event_) {
            context_menu->on_menu_event_(id);
        }
    });
}

void ContextMenu::fill(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    bool selection = webkit_hit_test_result_context_is_selection(hit);
    bool editable = webkit_hit_test_result_context_is_editable(hit);
    // A separator is held back until an item follows it, so none leads, trails or doubles.
    // Separator, A, separator, separator, B, separator comes out as A, separator, B.
    bool pending_separator = false;
    for (const MenuItem& item : items_) {
        if (item.kind == MenuItem::Kind::Separator) {
            pending_separator = webkit_context_menu_get_n_items(menu) > 0;
            continue;
        }
        bool enabled = item.enabled;
        if (item.kind == MenuItem::Kind::Predefined) {
            const Editing* editing = editing_of(item.id);
            if (editing == nullptr) {
                continue; // not a page action
            }
            // An editable target counts as good enough for a command that needs a selection. Copy
            // on plain text with nothing selected is disabled, but enabled in a text field; cut
            // over selected text outside a field passes the first test and fails the second.
            enabled = enabled && (!editing->needs_selection || selection || editable) &&
                      (!editing->needs_editable || editable);
        } else if (item.kind != MenuItem::Kind::Item || item.id.empty()) {
            // A plain item without an id is dropped, since the id becomes the action's name and is
            // what identifies the choice later.
            continue;
        }
        if (pending_separator) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            pending_separator = false;
        }
        // The local reference ends with this iteration; the menu item keeps its own, so the action
        // lives on with the menu.
        auto action =
            GObjectRef<GSimpleAction>::adopt(g_simple_action_new(item.id.c_str(), nullptr));
        g_simple_action_set_enabled(action.get(), enabled);
        g_signal_connect(action.get(), "activate", G_CALLBACK(on_activate), this);
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                             G_ACTION(action.get()), item.label.c_str(), nullptr));
    }
}

} // namespace tramil::desktop::gtk
