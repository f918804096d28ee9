/*
 * Makes the GTK widget that stands for a model view, chosen by the view's class, and connects its
 * signals so that what the user does reaches the model. The new widgets start out empty: applyView
 * writes texts, states and styles into them later and sets updating_ meanwhile. Handlers that such
 * writing can set off check updating_, so the model does not hear its own values back as user
 * input. A handler keeps the view as a bare pointer and asks alive for it each time, since the
 * widget's signal may come after the view is gone.
 */
#include "GtkWindowPeer.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include "GtkCollectionView.h"
#include "GtkControls.h"
#include "GtkFrameSurface.h"
#include "GtkSearchField.h"
#include "GtkSplitView.h"
#include "GtkSwitch.h"
#include "GtkTableView.h"
#include "GtkToolbar.h"

#include <gtk/gtk.h>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

// A pop-up button's items as labels: on the button one that ends in "…" where the title is wider than the button (it
// asks for no more room than one letter, so the button keeps the model's width), in the list the whole title.
GtkListItemFactory *itemLabels(bool shortened) {
    // The factory works in two stages: setup makes an empty label for a list row, and bind fills
    // it whenever the row is given an item. GTK reuses rows for other items, so the text has to be
    // set in bind. The caller owns the returned reference.
    GtkListItemFactory *factory = gtk_signal_list_item_factory_new();
    g_signal_connect(
        factory,
        "setup",
        G_CALLBACK(+[](GtkSignalListItemFactory *, GtkListItem *item, gpointer shortenedData) {
            GtkWidget *label = gtk_label_new(nullptr);
            gtk_label_set_xalign(GTK_LABEL(label), 0);
            // The callback's data is used as a plain flag: the factory's own pointer means
            // shortened, null means whole titles. It is not followed as a pointer.
            if (shortenedData != nullptr) {
                gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
                gtk_widget_set_hexpand(label, TRUE);
            }
            gtk_list_item_set_child(item, label);
        }),
        shortened ? factory : nullptr);
    g_signal_connect(
        factory,
        "bind",
        G_CALLBACK(+[](GtkSignalListItemFactory *, GtkListItem *item, gpointer) {
            // The cast holds because makeControl and applyView both give the drop-down a
            // GtkStringList, whose items are string objects.
            auto *text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
            gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(text));
        }),
        nullptr);
    return factory;
}

} // namespace

// The tests run from top to bottom and the first match wins, so a class derived from another one
// tested here must stand above it. The caller puts the result into a GtkFixed, which takes over a
// new widget's floating reference. A null result means that the view needs no control and is drawn
// by its container alone.
GtkWidget *GtkWindowPeer::makeControl(View &view) {
    if (void *native = view.nativeWidget()) {
        auto *widget = GTK_WIDGET(native);
        // A widget that the view brings along may still sit in the container of an earlier build,
        // and gtk_fixed_put takes only a widget without a parent. Removing it drops the
        // container's reference, so another one must be held elsewhere to keep the widget alive.
        if (GtkWidget *parent = gtk_widget_get_parent(widget); parent != nullptr && GTK_IS_FIXED(parent)) {
            gtk_fixed_remove(GTK_FIXED(parent), widget);
        }
        return widget;
    }
    if (auto *surface = dynamic_cast<FrameSurface *>(&view)) {
        return makeFrameSurfaceWidget(*surface);
    }
    if (auto *grid = dynamic_cast<CollectionView *>(&view)) {
        return makeCollectionViewWidget(*grid);
    }
    if (auto *table = dynamic_cast<TableView *>(&view)) {
        return makeTableViewWidget(*table);
    }
    if (auto *search = dynamic_cast<SearchField *>(&view)) {
        return makeSearchFieldWidget(*search);
    }
    if (auto *field = dynamic_cast<TextField *>(&view)) {
        // An editable field becomes an entry and any other a wrapping label. applyView later asks
        // the widget itself which of the two it is.
        if (field->isEditable()) {
            GtkWidget *entry = gtk_entry_new();
            connect(
                entry,
                "changed",
                G_CALLBACK(+[](GtkEditable *editable, gpointer data) {
                    guardCallback("The GTK changed handler of a text field", [editable, data] {
                        auto *t = static_cast<SignalTarget *>(data);
                        // applyView sets the entry's text with gtk_editable_set_text, which emits
                        // this same signal. Without the updating_ test the model's text would come
                        // back as typing.
                        if (auto *f = t->peer->alive<TextField>(t->view); f && !t->peer->updating_) {
                            f->userType(gtk_editable_get_text(editable));
                        }
                    });
                }),
                view);
            connect(
                entry,
                "activate",
                G_CALLBACK(+[](GtkEntry *, gpointer data) {
                    guardCallback("The GTK activate handler of a text field", [data] {
                        auto *t = static_cast<SignalTarget *>(data);
                        if (auto *f = t->peer->alive<TextField>(t->view)) {
                            f->userCommit();
                        }
                    });
                }),
                view);
            // The first callback's result tells whether the model took the command; a field that
            // is gone answers false. Both callbacks look the field up again, as the entry can
            // outlive it.
            connectTextFieldEditing(
                entry,
                [this, v = &view](TextCommand command) {
                    auto *f = alive<TextField>(v);
                    return f != nullptr && f->userCommand(command);
                },
                [this, v = &view] {
                    if (auto *f = alive<TextField>(v)) {
                        f->userEndEditing();
                    }
                });
            return entry;
        }
        GtkWidget *label = gtk_label_new("");
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        return label;
    }
    if (auto *popUp = dynamic_cast<PopUpButton *>(&view)) {
        (void)popUp;
        // gtk_drop_down_new takes over the list it is given, so the list needs no unref here. The
        // two setters for the factories take references of their own, which is why those made by
        // itemLabels are released below.
        GtkWidget *dropDown = gtk_drop_down_new(G_LIST_MODEL(gtk_string_list_new(nullptr)), nullptr);
        GtkListItemFactory *onButton = itemLabels(true);
        GtkListItemFactory *inList = itemLabels(false);
        gtk_drop_down_set_factory(GTK_DROP_DOWN(dropDown), onButton);
        gtk_drop_down_set_list_factory(GTK_DROP_DOWN(dropDown), inList);
        g_object_unref(onButton);
        g_object_unref(inList);
        connect(
            dropDown,
            "notify::selected",
            G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer data) {
                guardCallback("The GTK selection handler of a pop-up button", [object, data] {
                    auto *t = static_cast<SignalTarget *>(data);
                    if (auto *p = t->peer->alive<PopUpButton>(t->view); p && !t->peer->updating_) {
                        guint selected = gtk_drop_down_get_selected(GTK_DROP_DOWN(object));
                        // GTK marks an empty selection with the largest guint, the model with -1.
                        // applyView translates the other way.
                        int index = selected == GTK_INVALID_LIST_POSITION ? -1 : static_cast<int>(selected);
                        // The widget reports the model's own selection back when it takes a new list (later,
                        // from the main loop): only a change is the user's choice.
                        if (index != p->indexOfSelectedItem()) {
                            p->userSelect(index);
                        }
                    }
                });
            }),
            view);
        return dropDown;
    }
    if (dynamic_cast<Switch *>(&view) != nullptr) {
        View *v = &view;
        return makeSwitchWidget([this, v] {
            // applySwitch writes the model's state to the switch while updating_ is set; such a
            // change must not count as a click.
            if (auto *s = alive<Switch>(v); s && !updating_) {
                s->performClick();
                refresh(v); // the model's state again, also after an action that failed
            }
        });
    }
    if (dynamic_cast<SplitViewDivider *>(&view) != nullptr) {
        View *v = &view;
        return makeSplitDividerWidget([this, v](double x) {
            // The divider may have outlived its split view, so both are checked before the drag
            // position is handed on together with the divider's index.
            if (auto *d = alive<SplitViewDivider>(v); d && d->splitView()) {
                d->splitView()->userDragDivider(d->index(), x);
            }
        });
    }
    if (auto *button = dynamic_cast<Button *>(&view)) {
        // Both types use a check button, and none is put into a GTK group. GTK therefore turns no
        // other radio button off when one is chosen; that has to come from the model's states.
        if (button->buttonType() == Button::Type::checkbox || button->buttonType() == Button::Type::radio) {
            GtkWidget *check = gtk_check_button_new_with_label("");
            connect(
                check,
                "toggled",
                G_CALLBACK(+[](GtkCheckButton *, gpointer data) {
                    auto *t = static_cast<SignalTarget *>(data);
                    auto *b = t->peer->alive<Button>(t->view);
                    if (b == nullptr || t->peer->updating_) {
                        return;
                    }
                    // The action and the refresh have a guard each, so an exception from the
                    // action ends in the first one and the refresh still runs. Under one shared
                    // guard the check mark could stay as the user's click left it, against the
                    // model.
                    guardCallback("The GTK toggled handler of a button", [b] { b->performClick(); });
                    // The widget shows the model's state again, also after an action that failed.
                    guardCallback("The GTK refresh of a toggled button", [t] { t->peer->refresh(t->view); });
                }),
                view);
            return check;
        }
        // Unlike toggled, clicked is not emitted when applyView sets the label or the style, so
        // this handler needs no updating_ test.
        GtkWidget *push = gtk_button_new_with_label("");
        connect(
            push,
            "clicked",
            G_CALLBACK(+[](GtkButton *, gpointer data) {
                guardCallback("The GTK clicked handler of a button", [data] {
                    auto *t = static_cast<SignalTarget *>(data);
                    if (auto *b = t->peer->alive<Button>(t->view)) {
                        b->performClick();
                    }
                });
            }),
            view);
        return push;
    }
    if (dynamic_cast<ProgressIndicator *>(&view) != nullptr) {
        return gtk_progress_bar_new();
    }
    if (dynamic_cast<ImageView *>(&view) != nullptr) {
        GtkWidget *picture = gtk_picture_new();
        // Without this the picture would ask for at least its image's own size, and the size that
        // place requests could not make it smaller.
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        return picture;
    }
    if (dynamic_cast<TextView *>(&view) != nullptr) {
        GtkWidget *label = gtk_label_new("");
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        // Text shorter than the view stays at its top; a label would otherwise centre it in the
        // height it is given.
        gtk_widget_set_valign(label, GTK_ALIGN_START);
        connect(
            label,
            "activate-link",
            G_CALLBACK(+[](GtkLabel *, const char *uri, gpointer data) -> gboolean {
                // Handled in every case: GTK would otherwise open the link itself.
                guardCallback("The GTK activate-link handler of a text view", [uri, data] {
                    auto *t = static_cast<SignalTarget *>(data);
                    if (auto *text = t->peer->alive<TextView>(t->view)) {
                        const auto &links = text->links();
                        for (std::size_t i = 0; i < links.size(); ++i) {
                            // applyView escapes the address when it writes the anchor and GTK
                            // unescapes it when it reads the markup, so the two strings compare
                            // equal again.
                            if (links[i].url == uri) {
                                text->userClickLink(i);
                                return;
                            }
                        }
                    }
                });
                return TRUE;
            }),
            view);
        return label;
    }
    return nullptr;
}

} // namespace platform::ui::gtk
