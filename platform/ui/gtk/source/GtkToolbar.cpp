/*
 * Builds a row of GTK widgets from the toolbar items of a window and keeps it current. apply() is
 * the central step: it moves the header bar between the column and the overlay, clears the row and
 * fills it again from the model's list. Search fields are cached in views_ and keep their place in
 * the row, while other items get new widgets from makeItemWidget(). Signals hold identifiers, not
 * items, and look the item up in the window's current toolbar when they fire. attach() has to run
 * before apply() can move the header, and fullScreen_ and revealed_ together decide whether it
 * shows.
 */
#include "GtkToolbar.h"

#include "GtkApplicationMenu.h"
#include "GtkSearchField.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <string>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

// The width of one fixed space; the toolbar puts two between its buttons.
constexpr int fixedSpaceWidth = 6;
// Images are drawn at this size, whatever the file's own.
constexpr int imagePixels = 20;

// What a signal of an item's widget needs to find the item again: the window (which outlives the widgets), the
// item's identifier and, for a menu entry, its place in the item's menu. The item itself may be gone by then.
struct ItemTarget {
    Window *window;
    // A copy of the identifier, so that it stays readable after the item it came from has been
    // released.
    std::string identifier;
    // Index into the menu's full item list; plain buttons leave it at 0 and do not read it.
    std::size_t entry = 0;
};

// Each connection owns a heap copy of its target. GTK runs the deleter when the closure goes, at
// the latest with the widget, so callbacks must not delete it.
void connectItem(GtkWidget *widget, const char *signal, GCallback callback, ItemTarget target) {
    g_signal_connect_data(
        widget,
        signal,
        callback,
        new ItemTarget(std::move(target)),
        +[](gpointer data, GClosure *) { delete static_cast<ItemTarget *>(data); },
        GConnectFlags(0));
}

// Null means the item has no image path, and callers then fall back on the title. A path that
// cannot be loaded still gives a widget, GTK's broken-image icon, so it does not lead to that
// fallback.
GtkWidget *imageOf(const ToolbarItem &item) {
    if (item.imagePath().empty()) {
        return nullptr;
    }
    GtkWidget *image = gtk_image_new_from_file(item.imagePath().c_str());
    gtk_image_set_pixel_size(GTK_IMAGE(image), imagePixels);
    return image;
}

void setToolTip(GtkWidget *widget, const ToolbarItem &item) {
    // Null takes a tool tip away. This matters for kept search fields, which come through here
    // again at each rebuild and may carry an earlier text.
    gtk_widget_set_tooltip_text(widget, item.toolTip().empty() ? nullptr : item.toolTip().c_str());
}

GtkWidget *makeButton(Window &window, Toolbar &toolbar, ToolbarItem &item) {
    GtkWidget *button = gtk_button_new();
    // The image wins over the title: a button with both shows the image alone, whereas
    // makePullDown() shows the two side by side.
    if (GtkWidget *image = imageOf(item)) {
        gtk_button_set_child(GTK_BUTTON(button), image);
    } else if (!item.title().empty()) {
        gtk_button_set_label(GTK_BUTTON(button), item.title().c_str());
    }
    if (!item.isBordered()) {
        gtk_widget_add_css_class(button, "flat");
    }
    setToolTip(button, item);
    // Evaluated once, as the button is built; a later change in validation shows only after
    // another apply(). A button without an action stays insensitive even if the toolbar enables
    // it.
    gtk_widget_set_sensitive(button, toolbar.isItemEnabled(item) && item.hasAction());
    connectItem(
        button,
        "clicked",
        G_CALLBACK(+[](GtkButton *, gpointer data) {
            guardCallback("The GTK clicked handler of a toolbar button", [data] {
                auto *target = static_cast<ItemTarget *>(data);
                // The toolbar is fetched at the click, since the window may have another one by
                // then, or none, in which case the click does nothing.
                if (const auto &toolbar = target->window->toolbar()) {
                    toolbar->userClickItem(target->identifier);
                }
            });
        }),
        {&window, item.identifier()});
    return button;
}

// The popover of a pull-down: one flat button per visible entry, separators as lines.
GtkWidget *makeMenuPopover(Window &window, ToolbarItem &item) {
    GtkWidget *popover = gtk_popover_new();
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    GtkWidget *column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    const auto &menu = item.menu();
    // The index runs over hidden entries and separators too, because the click handler uses it on
    // the same full list. With Open, a separator and Close, the Close button stores 2, although it
    // is the second button. An item without a menu gives an empty popover.
    for (std::size_t i = 0; menu && i < menu->items.size(); ++i) {
        const auto &entry = menu->items[i];
        if (!entry || entry->hidden) {
            continue;
        }
        if (entry->isSeparator) {
            gtk_box_append(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
            continue;
        }
        GtkWidget *choice = gtk_button_new_with_label(entry->title.c_str());
        gtk_widget_add_css_class(choice, "flat");
        // A button centres its label; an alignment of 0 moves the text to the start, as menu
        // entries have it.
        if (GtkWidget *label = gtk_button_get_child(GTK_BUTTON(choice)); label != nullptr && GTK_IS_LABEL(label)) {
            gtk_label_set_xalign(GTK_LABEL(label), 0);
        }
        gtk_widget_set_sensitive(choice, entry->enabled);
        gtk_widget_set_name(choice, entry->identifier.c_str());
        connectItem(
            choice,
            "clicked",
            G_CALLBACK(+[](GtkButton *button, gpointer data) {
                auto *target = static_cast<ItemTarget *>(data);
                // Closed before the action runs: the action can cause a rebuild that removes this
                // button and its popover from the row, and an open popover would also keep
                // setRevealed() from hiding the toolbar.
                if (GtkWidget *pop = gtk_widget_get_ancestor(GTK_WIDGET(button), GTK_TYPE_POPOVER)) {
                    gtk_popover_popdown(GTK_POPOVER(pop));
                }
                guardCallback("The GTK clicked handler of a toolbar menu entry", [target] {
                    const auto &toolbar = target->window->toolbar();
                    auto item = toolbar ? toolbar->itemWithIdentifier(target->identifier) : nullptr;
                    const auto &menu = item ? item->menu() : nullptr;
                    // Toolbar, item and menu are looked up anew, and a missing one ends the click
                    // quietly. The index is checked against the menu as it is now: a stored 2 does
                    // nothing once only two entries are left.
                    if (menu && target->entry < menu->items.size() && menu->items[target->entry]) {
                        auto entry = menu->items[target->entry]; // the action may replace the menu
                        entry->perform();
                    }
                });
            }),
            {&window, item.identifier(), i});
        gtk_box_append(GTK_BOX(column), choice);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), column);
    return popover;
}

GtkWidget *makePullDown(Window &window, Toolbar &toolbar, ToolbarItem &item) {
    GtkWidget *button = gtk_menu_button_new();
    GtkWidget *face = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    if (GtkWidget *image = imageOf(item)) {
        gtk_box_append(GTK_BOX(face), image);
    }
    if (!item.title().empty()) {
        gtk_box_append(GTK_BOX(face), gtk_label_new(item.title().c_str()));
    }
    gtk_menu_button_set_child(GTK_MENU_BUTTON(button), face);
    // A menu button with a child of its own drops the arrow unless told to keep it.
    gtk_menu_button_set_always_show_arrow(GTK_MENU_BUTTON(button), TRUE);
    gtk_menu_button_set_has_frame(GTK_MENU_BUTTON(button), item.isBordered() ? TRUE : FALSE);
    // The entries' titles, enabled and hidden states are read here, not when the popover opens, so
    // a changed menu needs another apply() to show.
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), makeMenuPopover(window, item));
    setToolTip(button, item);
    gtk_widget_set_sensitive(button, toolbar.isItemEnabled(item));
    gtk_widget_set_name(button, item.identifier().c_str());
    return button;
}

// Returns a new widget with a floating reference, which the row takes over on insertion. For a
// view item this is reached only when viewWidget() has no control for it.
GtkWidget *makeItemWidget(Window &window, Toolbar &toolbar, ToolbarItem &item) {
    GtkWidget *widget = nullptr;
    switch (item.kind()) {
        case ToolbarItem::Kind::button:
            widget = makeButton(window, toolbar, item);
            break;
        case ToolbarItem::Kind::pullDown:
            widget = makePullDown(window, toolbar, item);
            break;
        case ToolbarItem::Kind::text:
            widget = gtk_label_new(item.title().c_str());
            setToolTip(widget, item);
            break;
        case ToolbarItem::Kind::flexibleSpace:
            widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            // Takes the row's spare width; several flexible spaces share it equally.
            gtk_widget_set_hexpand(widget, TRUE);
            break;
        case ToolbarItem::Kind::space:
            widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            // The row itself has no spacing, so two of these in a row make a gap of 12 pixels. The
            // -1 leaves the height to GTK.
            gtk_widget_set_size_request(widget, fixedSpaceWidth, -1);
            break;
        case ToolbarItem::Kind::view:
            // A control of no kind drawn here keeps its room empty (view items' controls: GtkToolbarMirror).
            widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            if (item.view()) {
                gtk_widget_set_size_request(widget, static_cast<int>(item.view()->frame().size.width), -1);
            }
            break;
    }
    // Tests and tools find an item's widget by its identifier.
    gtk_widget_set_name(widget, item.identifier().c_str());
    return widget;
}

} // namespace

GtkToolbarMirror::GtkToolbarMirror(Window &window) : window_(window) {
    header_ = gtk_header_bar_new();
    // The mirror's own reference keeps the header alive while apply() takes it out of one
    // container and puts it into the other, when no parent holds it.
    g_object_ref_sink(header_);
    gtk_header_bar_set_show_title_buttons(GTK_HEADER_BAR(header_), FALSE);
    // The application's menus, where the window shows no menu bar: the bar's model with its actions, so that each
    // choice and shortcut is the bar's own. It stays across the items' rebuilds, an open menu with it.
    if (GMenuModel *menus = menuButtonMenu()) {
        menuButton_ = gtk_menu_button_new();
        gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menuButton_), "open-menu-symbolic");
        gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton_), menus);
        gtk_widget_set_name(menuButton_, "application-menu");
        gtk_widget_set_tooltip_text(menuButton_, "Menu");
        // Hidden until apply() finds that the window asks for the button and shows no menu bar.
        gtk_widget_set_visible(menuButton_, FALSE);
        gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), menuButton_);
    }
    row_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(row_, TRUE);
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header_), row_);
    // Matters over the content: an overlay child set to fill would be stretched across the whole
    // height of the window.
    gtk_widget_set_valign(header_, GTK_ALIGN_START);
    gtk_widget_set_visible(header_, FALSE);
}

GtkToolbarMirror::~GtkToolbarMirror() {
    // The controls go first, while the row is still there to remove them from and the views they
    // report to are still held.
    forgetViews({});
    g_object_unref(header_);
}

GtkWidget *GtkToolbarMirror::viewWidget(ToolbarItem &item) {
    auto *field = dynamic_cast<SearchField *>(item.view().get());
    if (field == nullptr) {
        return nullptr;
    }
    // Finding the existing control is what keeps focus and typed text across rebuilds.
    if (auto kept = views_.find(field); kept != views_.end()) {
        return kept->second.widget;
    }
    GtkWidget *entry = makeSearchFieldWidget(*field);
    // An own reference besides the row's, released in forgetViews().
    g_object_ref_sink(entry);
    gtk_widget_set_size_request(entry, static_cast<int>(field->frame().size.width), -1);
    gtk_widget_set_valign(entry, GTK_ALIGN_CENTER);
    // Holding the view also keeps the map's key valid: no other view can get this address while
    // the entry exists.
    views_.emplace(field, ShownView{item.view(), entry});
    return entry;
}

void GtkToolbarMirror::forgetViews(const std::vector<View *> &keep) {
    for (auto it = views_.begin(); it != views_.end();) {
        if (std::find(keep.begin(), keep.end(), it->first) != keep.end()) {
            ++it;
            continue;
        }
        // The order counts: the control is cut off from its field, taken out of the row and
        // released, and only then does erasing the entry let go of the view.
        forgetSearchField(it->second.widget);
        if (GtkWidget *parent = gtk_widget_get_parent(it->second.widget); parent != nullptr) {
            gtk_box_remove(GTK_BOX(parent), it->second.widget);
        }
        g_object_unref(it->second.widget);
        // erase() gives the next entry, which is why the loop header does not advance by itself.
        it = views_.erase(it);
    }
}

bool GtkToolbarMirror::viewChanged(View &view, Property property) {
    auto shown = views_.find(&view);
    if (shown == views_.end()) {
        return false;
    }
    (void)property;
    if (auto *field = dynamic_cast<SearchField *>(&view)) {
        // The control is updated from the whole field, whichever property changed.
        searchFieldChanged(shown->second.widget, *field);
    }
    return true;
}

void GtkToolbarMirror::attach(GtkBox *column, GtkOverlay *overlay) {
    column_ = column;
    overlay_ = overlay;
    gtk_box_prepend(column_, header_);
    // In full screen the pointer at the top edge brings the toolbar over the content; leaving it takes it away.
    GtkEventController *motion = gtk_event_controller_motion_new();
    // In the capture phase the overlay sees the motion before the widgets of the content, which
    // could otherwise keep it to themselves.
    gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
    g_signal_connect(
        motion,
        "motion",
        G_CALLBACK(+[](GtkEventControllerMotion *, double, double y, gpointer self) {
            guardCallback("The GTK motion handler of a full-screen toolbar", [self, y] {
                auto *mirror = static_cast<GtkToolbarMirror *>(self);
                if (mirror->fullScreen_) {
                    int minimum = 0;
                    int natural = 0;
                    gtk_widget_measure(
                        mirror->header_, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
                    // Two limits keep the bar from flickering. With a natural height of 46, a
                    // hidden bar appears at y = 1 but not at y = 10; once shown, it stays at y =
                    // 10 and goes at y = 50.
                    mirror->setRevealed(y < (mirror->revealed_ ? natural : 2));
                }
            });
        }),
        this);
    g_signal_connect(
        motion,
        "leave",
        G_CALLBACK(+[](GtkEventControllerMotion *, gpointer self) {
            guardCallback("The GTK leave handler of a full-screen toolbar", [self] {
                // While windowed this changes nothing, as revealed_ is already false then.
                static_cast<GtkToolbarMirror *>(self)->setRevealed(false);
            });
        }),
        this);
    gtk_widget_add_controller(GTK_WIDGET(overlay_), motion);
}

bool GtkToolbarMirror::wantsShown() const {
    const auto &toolbar = window_.toolbar();
    // While windowed the model's visibility decides alone; in full screen the pointer must have
    // revealed the bar as well.
    return toolbar && toolbar->isVisible() && (!fullScreen_ || revealed_);
}

void GtkToolbarMirror::setRevealed(bool revealed) {
    // An open pull-down or menu keeps the toolbar: its popover would go with it.
    if (!revealed && menuButton_ != nullptr && gtk_menu_button_get_popover(GTK_MENU_BUTTON(menuButton_)) != nullptr &&
        gtk_widget_get_visible(GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(menuButton_))))) {
        return;
    }
    // Only hiding looks for open popovers; revealing skips the loop. When one is found, revealed_
    // stays true and a later motion or leave event tries again.
    for (GtkWidget *child = gtk_widget_get_first_child(row_); !revealed && child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_MENU_BUTTON(child)) {
            GtkPopover *popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(child));
            if (popover != nullptr && gtk_widget_get_visible(GTK_WIDGET(popover))) {
                return;
            }
        }
    }
    if (revealed != revealed_) {
        revealed_ = revealed;
        // Goes through wantsShown(), so that a toolbar the model hides does not appear because of
        // the pointer.
        gtk_widget_set_visible(header_, wantsShown());
    }
}

void GtkToolbarMirror::apply(bool fullScreen) {
    // Runs only when the state changes, because each branch removes the header from the container
    // that the previous state put it in.
    if (column_ != nullptr && fullScreen != fullScreen_) {
        // The header bar changes place: over the content in full screen, above it otherwise.
        if (fullScreen) {
            gtk_box_remove(column_, header_);
            gtk_overlay_add_overlay(overlay_, header_);
        } else {
            gtk_overlay_remove_overlay(overlay_, header_);
            gtk_box_prepend(column_, header_);
        }
        // Each change of state starts unrevealed, so full screen begins with the content
        // uncovered.
        revealed_ = false;
    }
    fullScreen_ = fullScreen;
    // The items as they stand now: an item's action may change the list while it runs.
    const auto &toolbar = window_.toolbar();
    // Without a toolbar the list is empty, so the steps below drop the kept controls and clear the
    // row before the early return.
    const auto items = toolbar ? toolbar->items() : std::vector<std::shared_ptr<ToolbarItem>>{};
    // The controls of view items stay in the row across rebuilds, so that the one the user types into keeps the
    // keyboard and what was typed; every other item is made anew.
    std::vector<View *> kept;
    for (const auto &item : items) {
        if (item->kind() == ToolbarItem::Kind::view && item->view()) {
            kept.push_back(item->view().get());
        }
    }
    // Has to come before the row is cleared: afterwards views_ holds only controls that are to
    // stay, and the loop below spares exactly those.
    forgetViews(kept);
    for (GtkWidget *child = gtk_widget_get_first_child(row_); child != nullptr;) {
        // Read before the removal, which unlinks the child from its siblings.
        GtkWidget *next = gtk_widget_get_next_sibling(child);
        bool isView = false;
        for (const auto &[view, shown] : views_) {
            isView = isView || shown.widget == child;
        }
        if (!isView) {
            gtk_box_remove(GTK_BOX(row_), child);
        }
        child = next;
    }
    gtk_widget_set_visible(header_, wantsShown());
    if (menuButton_ != nullptr) {
        gtk_widget_set_visible(menuButton_, window_.showsMenuButton() && !window_.showsMenuBar());
    }
    if (!toolbar) {
        return;
    }
    // Null stands for the first place in the row. With button A, search field S and button B, the
    // cleared row holds S; A goes in first, S is set behind A, and B is inserted behind S.
    GtkWidget *previous = nullptr;
    for (const auto &item : items) {
        GtkWidget *widget = item->kind() == ToolbarItem::Kind::view ? viewWidget(*item) : nullptr;
        if (widget == nullptr) {
            widget = makeItemWidget(window_, *toolbar, *item);
        } else {
            // A kept control skips makeItemWidget(), and its item may have been replaced or
            // altered since, so name and tool tip are set again.
            gtk_widget_set_name(widget, item->identifier().c_str());
            setToolTip(widget, *item);
        }
        // GTK reorders only a child the box already has and inserts only a widget without a
        // parent, so kept and new widgets need different calls.
        if (gtk_widget_get_parent(widget) == row_) {
            gtk_box_reorder_child_after(GTK_BOX(row_), widget, previous);
        } else {
            gtk_box_insert_child_after(GTK_BOX(row_), widget, previous);
        }
        previous = widget;
    }
}

int GtkToolbarMirror::height() const {
    // The window's size handler subtracts this height to get the content's: 646 with a header of
    // 46 and no menu bar leaves 600. A header lying over the content must therefore count as 0.
    if (fullScreen_ || !gtk_widget_get_visible(header_)) {
        return 0;
    }
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(header_, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
    return natural;
}

} // namespace platform::ui::gtk
