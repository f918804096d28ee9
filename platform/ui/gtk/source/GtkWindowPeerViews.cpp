/*
 * Mirrors the model's view tree in GTK widgets and keeps the two in step. rebuild and build make a
 * node for a view, with a container, an optional control from makeControl and, for a clip view, a
 * scrolled window; nodes_ finds it again by the view's address. viewChanged then takes each change
 * of a property to the narrowest update that covers it, with applyView as the fallback. place
 * turns the model's coordinates, y up, into GTK's, y down. While model values are written to
 * widgets updating_ is set, so that signal handlers do not send them back.
 */
#include "GtkWindowPeer.h"

#include "GObjectOwnedData.h"

#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include "GtkCollectionView.h"
#include "GtkFrameSurface.h"
#include "GtkSearchField.h"
#include "GtkSwitch.h"
#include "GtkTableView.h"
#include "GtkToolbar.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

// Components run from 0 to 1 in the model and from 0 to 255 in CSS, alpha excepted: red 0.5 gives
// 127.5, rounded to 128, while alpha 0.5 is written as 0.500. snprintf cuts off rather than
// overruns the buffer, and ordinary values need about 23 characters.
std::string cssColor(const Color &c) {
    char text[64];
    std::snprintf(
        text,
        sizeof text,
        "rgba(%d,%d,%d,%.3f)",
        static_cast<int>(std::lround(c.red * 255)),
        static_cast<int>(std::lround(c.green * 255)),
        static_cast<int>(std::lround(c.blue * 255)),
        c.alpha);
    return text;
}

// Byte offset of code point |index| in UTF-8 |text|.
std::size_t byteOffset(const std::string &text, std::size_t index) {
    // An index past the end is held to the text's length and gives the offset of its end, as
    // g_utf8_offset_to_pointer would otherwise run on beyond the string. With a two-byte letter in
    // second place, index 2 gives byte 3.
    const char *begin = text.c_str();
    const char *at =
        g_utf8_offset_to_pointer(begin, static_cast<glong>(std::min<std::size_t>(index, g_utf8_strlen(begin, -1))));
    return static_cast<std::size_t>(at - begin);
}

// Replaces the widget's own style sheet.
void setCss(GtkWidget *widget, const std::string &css) {
    // The provider is made at the first call and kept on the widget, so later calls reload it
    // instead of piling up providers. A provider added to a widget's style context does not reach
    // its child widgets, so the star selectors used here style this widget alone.
    auto *provider = static_cast<GtkCssProvider *>(g_object_get_data(G_OBJECT(widget), "quorvel-css"));
    if (provider == nullptr) {
        provider = gtk_css_provider_new();
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(
            gtk_widget_get_style_context(widget),
            GTK_STYLE_PROVIDER(provider),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The style context holds its own reference; the one from creation passes to the object
        // data and is released with the widget.
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_set_data_full(G_OBJECT(widget), "quorvel-css", provider, g_object_unref);
    }
    // Loading drops the rules loaded before, so an empty string clears the widget's own style.
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
}

// The container of a view: a point lies inside it only where the view's hit test finds a view, so that an overlay
// that lets clicks through (a loading overlay whose box is hidden) does not take them from the views beneath it.
struct ViewFixed {
    // No fields are added: the view belonging to the container hangs on the object as data, under
    // viewFixedTargetKey.
    GtkFixed parent;
};
struct ViewFixedClass {
    GtkFixedClass parentClass;
};
// The static local registers the type once, at the first call, since GObject refuses a second type
// of the same name. The class overrides the contains test and inherits the rest from GtkFixed.
GType viewFixedType() {
    static GType type = g_type_register_static_simple(
        GTK_TYPE_FIXED,
        "QuorvelViewFixed",
        sizeof(ViewFixedClass),
        +[](gpointer klass, gpointer) { GTK_WIDGET_CLASS(klass)->contains = viewFixedContains; },
        sizeof(ViewFixed),
        nullptr,
        GTypeFlags(0));
    return type;
}
// build stores the target under this key and viewFixedContains reads it; a container without it
// behaves like a plain GtkFixed.
constexpr const char *viewFixedTargetKey = "quorvel-view-target";

// A holder whose one child does not count for its size, only its own size request does; the child gets at least
// the holder's size, or its own minimum. A plain container asks for its children's sizes: a clip view's document
// larger than the clip view, as a fixed remote resolution can be, would hold the window at least that large, and
// so would views that still have the full screen's size when the window leaves it.
struct OwnSizeHolder {
    GtkWidget parent;
};
struct OwnSizeHolderClass {
    GtkWidgetClass parentClass;
};
// Registered once, like viewFixedType. The three overrides belong together: measure hides the
// child's size, size_allocate makes up for that by asking the child itself, and dispose releases
// the child, which no container class does here.
GType ownSizeHolderType() {
    static GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET,
        "QuorvelOwnSizeHolder",
        sizeof(OwnSizeHolderClass),
        +[](gpointer klass, gpointer) {
            auto *widgetClass = GTK_WIDGET_CLASS(klass);
            widgetClass->measure = +[](GtkWidget *,
                                       GtkOrientation,
                                       int,
                                       int *minimum,
                                       int *natural,
                                       int *minimumBaseline,
                                       int *naturalBaseline) {
                // GTK passes null for results it does not want. Zero leaves the widget's size
                // request as the sole lower bound, and -1 below means that there is no baseline.
                for (int *value : {minimum, natural}) {
                    if (value != nullptr) {
                        *value = 0;
                    }
                }
                for (int *value : {minimumBaseline, naturalBaseline}) {
                    if (value != nullptr) {
                        *value = -1;
                    }
                }
            };
            widgetClass->size_allocate = +[](GtkWidget *widget, int width, int height, int) {
                for (GtkWidget *child = gtk_widget_get_first_child(widget); child != nullptr;
                     child = gtk_widget_get_next_sibling(child)) {
                    // The child must be measured before it is given a size, and never gets less
                    // than its minimum, which GTK would complain about. In a holder of 800 by 600
                    // a child with a minimum of 1920 by 1080 gets 1920 by 1080 from the top left
                    // corner; rebuild has the holder clip the rest.
                    GtkRequisition minimum{};
                    gtk_widget_get_preferred_size(child, &minimum, nullptr);
                    const GtkAllocation allocation{
                        0, 0, std::max(width, minimum.width), std::max(height, minimum.height)};
                    gtk_widget_size_allocate(child, &allocation, -1);
                }
            };
            // Static, so that the dispose function below, which must be a plain function pointer
            // and can capture nothing, still reaches the parent class.
            static GObjectClass *parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
            G_OBJECT_CLASS(klass)->dispose = +[](GObject *object) {
                // A direct subclass of GtkWidget has to unparent its children itself before it is
                // finalized. Each pass takes out the first child, so the loop ends, and a second
                // dispose finds none left.
                while (GtkWidget *child = gtk_widget_get_first_child(GTK_WIDGET(object))) {
                    gtk_widget_unparent(child);
                }
                parentClass->dispose(object);
            };
        },
        sizeof(OwnSizeHolder),
        nullptr,
        GTypeFlags(0));
    return type;
}

} // namespace

// The parent class's bounds test comes first and saves the hit test for points outside. Where no
// live view is attached, the answer is that of the plain container.
gboolean viewFixedContains(GtkWidget *widget, double x, double y) {
    auto *parentClass = GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_FIXED));
    if (!parentClass->contains(widget, x, y)) {
        return FALSE;
    }
    auto *target = static_cast<SignalTarget *>(g_object_get_data(G_OBJECT(widget), viewFixedTargetKey));
    View *view = target != nullptr ? target->peer->alive<View>(target->view) : nullptr;
    if (view == nullptr) {
        return TRUE;
    }
    // GTK's y runs down from the top; the view's frame is in its superview's coordinates, y up.
    const Rect &f = view->frame();
    // hitTest wants the superview's coordinates. With a frame at (10, 20) and a height of 100, the
    // widget's point (5, 30) becomes (15, 90): 10 + 5 across, 20 + 100 - 30 up.
    return view->hitTest({f.origin.x + x, f.origin.y + f.size.height - y}) != nullptr ? TRUE : FALSE;
}

// The order of the checks matters: widgets with update functions of their own get the change first
// and may end the call, and what they leave goes to the switch. A view without a node is offered
// to the toolbar, then to the table whose cell it may belong to.
void GtkWindowPeer::viewChanged(View &view, Property property) {
    auto found = nodes_.find(&view);
    if (found == nodes_.end()) {
        if (!toolbar_.viewChanged(view, property)) {
            cellChanged(view);
        }
        return;
    }
    Node &node = found->second;
    // The four properties left out concern the container or the child nodes, which the switch
    // handles; the table's own widget gets the others.
    if (auto *table = dynamic_cast<TableView *>(&view); table && node.control != nullptr &&
                                                        property != Property::frame && property != Property::hidden &&
                                                        property != Property::alpha && property != Property::subviews) {
        tableViewChanged(node.control, *table, property);
        return;
    }
    // Pixels, buffer and cursor go straight to the surface's widget and skip the general update.
    // Changed cursor rectangles are passed on as a cursor change. A new frame also refreshes the
    // cursor but then goes on to the switch, which has to place the widget.
    if (auto *surface = dynamic_cast<FrameSurface *>(&view); surface && node.control != nullptr) {
        if (property == Property::pixels || property == Property::buffer || property == Property::cursor) {
            frameSurfaceChanged(node.control, *surface, property);
            return;
        }
        if (property == Property::cursorRects) {
            frameSurfaceChanged(node.control, *surface, Property::cursor);
            return;
        }
        if (property == Property::frame) {
            frameSurfaceChanged(node.control, *surface, Property::cursor);
        }
    }
    // The grid's widget hears of each property. A frame change alone continues, because the
    // container must still be moved and sized by place.
    if (auto *grid = dynamic_cast<CollectionView *>(&view); grid && node.control != nullptr) {
        collectionViewChanged(node.control, *grid, property);
        if (property != Property::frame) {
            return;
        }
    }
    switch (property) {
        case Property::scrollers:
            if (auto *scroll = dynamic_cast<ScrollView *>(&view)) {
                // The bars belong to the clip view's node, though the settings are the scroll
                // view's, so the clip view's node is the one to update.
                if (auto clip = nodes_.find(scroll->contentView().get()); clip != nodes_.end()) {
                    applyScrollBars(clip->second);
                }
            }
            return;
        case Property::boundsOrigin:
            // A clip view's bounds origin enters into both its document's position and its scroll
            // values, so both are worked out again. For another view place gives the same position
            // as before and applyClipScroll returns at once.
            for (View *child : node.children) {
                if (auto c = nodes_.find(child); c != nodes_.end()) {
                    place(c->second);
                }
            }
            applyClipScroll(node);
            return;
        case Property::subviews:
            // The children are made anew rather than compared, which also brings their stacking
            // into the model's order. The node is used again after build has added entries to
            // nodes_, so that container must keep references valid on insertion.
            removeChildren(node);
            for (const auto &child : view.subviews()) {
                build(*child, childrenFixed(node), view.frame().size.height);
            }
            return;
        case Property::frame:
            place(node);
            // Children are placed from the top by way of this view's height, so they move in GTK
            // even though their own frames are unchanged. A child 20 high at y 10 has its top at
            // 70 in a parent 100 high, and at 120 once the parent is 150 high.
            for (View *child : node.children) {
                if (auto c = nodes_.find(child); c != nodes_.end()) {
                    place(c->second);
                }
            }
            // A document's new size is its clip view's new extent.
            if (auto clip = nodes_.find(view.superview()); clip != nodes_.end() && clip->second.clipContent) {
                applyClipScroll(clip->second);
            }
            return;
        case Property::hidden:
            gtk_widget_set_visible(node.fixed, !view.isHidden());
            return;
        case Property::keyboardFocus: {
            // The control itself (a web view's page takes the keys it is given), else the first of the view's widgets
            // that takes the focus.
            GtkWidget *target = node.control != nullptr ? node.control : node.fixed;
            if (!gtk_widget_grab_focus(target)) {
                gtk_widget_child_focus(target, GTK_DIR_TAB_FORWARD);
            }
            return;
        }
        case Property::trackingAreas:
            trackViewPointer(node);
            return;
        case Property::alpha:
            gtk_widget_set_opacity(node.fixed, view.alphaValue());
            return;
        case Property::toolTip:
            applyToolTip(node);
            return;
        case Property::accessibilityLabel:
            applyAccessibilityLabel(node);
            return;
        default:
            applyView(node);
            return;
    }
}

// Views inside table cells have no nodes, so the nearest table above takes the change. The search
// ends at that table even if it has no widget, and a view outside a table is left alone.
void GtkWindowPeer::cellChanged(View &view) {
    for (View *v = view.superview(); v != nullptr; v = v->superview()) {
        if (auto *table = dynamic_cast<TableView *>(v)) {
            if (auto n = nodes_.find(v); n != nodes_.end() && n->second.control != nullptr) {
                tableCellChanged(n->second.control, *table, view);
            }
            return;
        }
    }
}

void GtkWindowPeer::rebuild() {
    // The nodes go before the widgets. Scroll signals sent while the old tree is taken down then
    // find no node, and their handlers do nothing.
    nodes_.clear();
    if (root_ != nullptr) {
        gtk_box_remove(GTK_BOX(column_), root_);
    }
    // The window's content asks for the model's size alone, not for its views' frames: they still have the full
    // screen's size when GTK lays the window out on its way back, and GTK would ask the desktop for that.
    root_ = GTK_WIDGET(g_object_new(ownSizeHolderType(), nullptr));
    // The holder takes this one container as its child; the content view's node goes inside it,
    // and its frames do not count for the window's size.
    GtkWidget *fixed = gtk_fixed_new();
    gtk_widget_set_parent(fixed, root_);
    gtk_widget_set_overflow(root_, GTK_OVERFLOW_HIDDEN);
    gtk_widget_set_hexpand(root_, TRUE);
    gtk_widget_set_vexpand(root_, TRUE);
    Size size = window_.contentSize();
    applyContentRequest();
    gtk_box_append(GTK_BOX(column_), root_);
    // Without a content view the holder stays empty but still takes up the window's content area.
    if (auto content = window_.contentView()) {
        build(*content, fixed, size.height);
    }
}

// Brings a node's container to its model position and gives container, control and scrolled window
// the same size. The container must already be a child of parentFixed, as gtk_fixed_move moves
// children only; build sees to that order.
void GtkWindowPeer::place(Node &node) {
    const Rect &f = node.view->frame();
    // The content view lies in the window's content area, whose height is the window's current one.
    double parentHeight = node.view->superview()                     ? node.view->superview()->frame().size.height
                          : node.view == window_.contentView().get() ? window_.contentSize().height
                                                                     : node.parentHeight;
    node.parentHeight = parentHeight;
    Point origin = f.origin;
    double top = 0;
    // A clip view shows its document from its bounds origin on: what lies within the document's extent is the
    // scrolled window's to scroll to, an origin beyond it (a document smaller than the clip view kept in its
    // middle) moves the document inside the viewport.
    if (const auto *clip = dynamic_cast<const ClipView *>(node.view->superview())) {
        const ClipScroll scroll = clipScroll(*clip);
        origin.x += scroll.x - clip->boundsOrigin().x;
        origin.y -= clip->boundsOrigin().y;
        top = parentHeight - origin.y - f.size.height + scroll.y;
    } else {
        // A view 50 high at y 30 in a parent 200 high has its top at 200 - 30 - 50 = 120.
        top = parentHeight - origin.y - f.size.height;
    }
    gtk_fixed_move(GTK_FIXED(node.parentFixed), node.fixed, origin.x, top);
    // Widget sizes are whole pixels. Negative sizes become 0, since GTK reads -1 as no request at
    // all and rejects lower values.
    int w = std::max(0, static_cast<int>(std::lround(f.size.width)));
    int h = std::max(0, static_cast<int>(std::lround(f.size.height)));
    gtk_widget_set_size_request(node.fixed, w, h);
    if (node.control != nullptr) {
        gtk_widget_set_size_request(node.control, w, h);
    }
    if (node.clipContent != nullptr) {
        gtk_widget_set_size_request(node.clipContent, w, h);
        // The clip view's size decides how far its document can scroll, so the scroll values are
        // worked out again after a resize.
        applyClipScroll(node);
    }
}

// Works from the model alone and touches no widget, so place and applyClipScroll get the same
// numbers and their two offsets fit together. Without a document the result keeps its initial
// values.
GtkWindowPeer::ClipScroll GtkWindowPeer::clipScroll(const ClipView &clip) {
    ClipScroll scroll;
    const auto &document = clip.documentView();
    if (!document) {
        return scroll;
    }
    const Size visible = clip.frame().size;
    const Size extent = document->frame().size;
    const Point origin = clip.boundsOrigin();
    scroll.width = extent.width;
    scroll.height = extent.height;
    // The inner max keeps the upper bound from falling below 0 when the document is smaller than
    // the clip view; std::clamp is undefined with crossed bounds.
    scroll.x = std::clamp(origin.x, 0.0, std::max(0.0, extent.width - visible.width));
    // The bounds origin counts from the document's bottom, GTK's value from its top. For a
    // document 300 high in a clip view 100 high, origin 200 shows the top and gives 0, and origin
    // 0 shows the bottom and gives 200.
    scroll.y =
        std::clamp(extent.height - visible.height - origin.y, 0.0, std::max(0.0, extent.height - visible.height));
    return scroll;
}

// Writes the model's extent and scroll position into the scrolled window. The extent goes in as
// the size request of the inner container, but the adjustments learn of it at the next layout; the
// changed handler set up in build then calls this again, so that a value clamped to the old range
// is put right.
void GtkWindowPeer::applyClipScroll(Node &node) {
    const auto *clip = dynamic_cast<const ClipView *>(node.view);
    if (clip == nullptr || node.clipContent == nullptr) {
        return;
    }
    const ClipScroll scroll = clipScroll(*clip);
    gtk_widget_set_size_request(
        node.documents,
        std::max(0, static_cast<int>(std::lround(scroll.width))),
        std::max(0, static_cast<int>(std::lround(scroll.height))));
    // The earlier value is put back instead of false, because this can run within another update
    // that still needs the flag. While it is set userScrolled returns early, so a value GTK has
    // clamped does not overwrite the model's origin.
    const bool updating = updating_;
    updating_ = true;
    auto *scrolled = GTK_SCROLLED_WINDOW(node.clipContent);
    gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(scrolled), scroll.x);
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scrolled), scroll.y);
    updating_ = updating;
    applyScrollBars(node);
}

// Decides which of the node's own two bars show and lays them along the bottom and right edges. It
// depends on the clip view's size, the document's size and the scroll view's settings, so a change
// of any of them has to lead here.
void GtkWindowPeer::applyScrollBars(Node &node) {
    const auto *clip = dynamic_cast<const ClipView *>(node.view);
    if (clip == nullptr || node.horizontalBar == nullptr || node.verticalBar == nullptr) {
        return;
    }
    const auto *scroll = dynamic_cast<const ScrollView *>(clip->superview());
    const Size visible = clip->frame().size;
    const Size extent = clip->documentView() ? clip->documentView()->frame().size : Size{};
    // A bar that hides itself shows only where the document is larger than the clip view in that
    // direction; otherwise the scroll view's setting alone decides. A clip view outside a scroll
    // view gets neither bar.
    const bool autohides = scroll == nullptr || scroll->autohidesScrollers();
    const bool horizontal =
        scroll != nullptr && scroll->hasHorizontalScroller() && (!autohides || extent.width > visible.width);
    const bool vertical =
        scroll != nullptr && scroll->hasVerticalScroller() && (!autohides || extent.height > visible.height);
    auto *scrolled = GTK_SCROLLED_WINDOW(node.clipContent);
    // The external policy keeps the scrolled window from showing a bar of its own beside the
    // node's, while its adjustment can still be moved. In a direction without a scroller GTK's
    // automatic handling stays.
    gtk_scrolled_window_set_policy(
        scrolled,
        scroll != nullptr && scroll->hasHorizontalScroller() ? GTK_POLICY_EXTERNAL : GTK_POLICY_AUTOMATIC,
        scroll != nullptr && scroll->hasVerticalScroller() ? GTK_POLICY_EXTERNAL : GTK_POLICY_AUTOMATIC);
    // Measured across the bar's length, with -1 for no limit in the other direction. The theme
    // decides the thickness, so no fixed number would do.
    auto thickness = [](GtkWidget *bar, GtkOrientation across) {
        int minimum = 0;
        int natural = 0;
        gtk_widget_measure(bar, across, -1, &minimum, &natural, nullptr, nullptr);
        return std::max(minimum, natural);
    };
    const int width = std::max(0, static_cast<int>(std::lround(visible.width)));
    const int height = std::max(0, static_cast<int>(std::lround(visible.height)));
    const int barHeight = thickness(node.horizontalBar, GTK_ORIENTATION_VERTICAL);
    const int barWidth = thickness(node.verticalBar, GTK_ORIENTATION_HORIZONTAL);
    // Where both bars show, each stops short of the other and leaves the corner free. In a clip
    // view of 200 by 100 with bars 12 thick, the horizontal one lies at y 88 and is 188 wide, the
    // vertical one lies at x 188 and is 88 high.
    if (horizontal) {
        gtk_fixed_move(GTK_FIXED(node.fixed), node.horizontalBar, 0, std::max(0, height - barHeight));
        gtk_widget_set_size_request(node.horizontalBar, std::max(0, width - (vertical ? barWidth : 0)), barHeight);
    }
    if (vertical) {
        gtk_fixed_move(GTK_FIXED(node.fixed), node.verticalBar, std::max(0, width - barWidth), 0);
        gtk_widget_set_size_request(node.verticalBar, barWidth, std::max(0, height - (horizontal ? barHeight : 0)));
    }
    gtk_widget_set_visible(node.horizontalBar, horizontal);
    gtk_widget_set_visible(node.verticalBar, vertical);
}

// Makes the widgets for a view and then, by recursion, for its subviews. The parent's node must be
// in nodes_ before a child is built, as the child enters itself in the parent's list and is placed
// by the parent's size.
void GtkWindowPeer::build(View &view, GtkWidget *parentFixed, double parentHeight) {
    Node node;
    node.view = &view;
    node.fixed = GTK_WIDGET(g_object_new(viewFixedType(), nullptr));
    attachOwned(node.fixed, viewFixedTargetKey, new SignalTarget{this, &view});
    gtk_widget_set_overflow(node.fixed, GTK_OVERFLOW_HIDDEN);
    node.parentFixed = parentFixed;
    node.parentHeight = parentHeight;
    // For a view with a widget of its own this also takes that widget out of its former container,
    // so it can be put into the new one below.
    node.control = makeControl(view);
    gtk_fixed_put(GTK_FIXED(parentFixed), node.fixed, 0, 0);
    if (node.control != nullptr) {
        gtk_fixed_put(GTK_FIXED(node.fixed), node.control, 0, 0);
    }
    if (dynamic_cast<ClipView *>(&view) != nullptr) {
        // A scrolled window with scroll bars over its content (the model's clip view keeps its whole size),
        // driven both ways with the model's bounds origin; its size is the clip view's, whatever the document's.
        node.clipContent = gtk_scrolled_window_new();
        auto *scrolled = GTK_SCROLLED_WINDOW(node.clipContent);
        gtk_scrolled_window_set_overlay_scrolling(scrolled, TRUE);
        gtk_scrolled_window_set_kinetic_scrolling(scrolled, FALSE);
        // The views of the document go into this container inside the viewport. Its size request
        // is the document's extent, from which the viewport derives the scroll range.
        node.documents = gtk_fixed_new();
        GtkWidget *viewport = gtk_viewport_new(nullptr, nullptr);
        // Left on, the viewport would scroll by itself to a widget that gets the focus, and
        // value-changed would pass that on to the model as the user's scrolling.
        gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(viewport), FALSE);
        gtk_viewport_set_child(GTK_VIEWPORT(viewport), node.documents);
        gtk_scrolled_window_set_child(scrolled, viewport);
        gtk_fixed_put(GTK_FIXED(node.fixed), node.clipContent, 0, 0);
        // The scroll view's bars, on the scrolled window's adjustments, above it; shown as applyScrollBars says.
        node.horizontalBar =
            gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, gtk_scrolled_window_get_hadjustment(scrolled));
        node.verticalBar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, gtk_scrolled_window_get_vadjustment(scrolled));
        // They are put in after the scrolled window because later children of a container lie on
        // top. They start hidden, until applyScrollBars has seen the extents.
        for (GtkWidget *bar : {node.horizontalBar, node.verticalBar}) {
            gtk_widget_set_visible(bar, FALSE);
            gtk_fixed_put(GTK_FIXED(node.fixed), bar, 0, 0);
        }
        for (GtkAdjustment *adjustment :
             {gtk_scrolled_window_get_hadjustment(scrolled), gtk_scrolled_window_get_vadjustment(scrolled)}) {
            // An adjustment is an object and not a widget, hence connectObject; the target it
            // allocates is deleted with the signal's closure.
            connectObject(
                G_OBJECT(adjustment),
                "value-changed",
                G_CALLBACK(+[](GtkAdjustment *, gpointer data) {
                    guardCallback("The GTK scroll handler of a clip view", [data] {
                        auto *t = static_cast<SignalTarget *>(data);
                        t->peer->userScrolled(t->view);
                    });
                }),
                view);
            // A new extent or visible size laid out: the model's place again (GTK clamps a value set before).
            connectObject(
                G_OBJECT(adjustment),
                "changed",
                G_CALLBACK(+[](GtkAdjustment *, gpointer data) {
                    guardCallback("The GTK extent handler of a clip view", [data] {
                        auto *t = static_cast<SignalTarget *>(data);
                        // Looked up by view each time: the node enters nodes_ further down in
                        // build and may have been forgotten by the time a late layout sends this
                        // signal.
                        if (auto n = t->peer->nodes_.find(t->view); n != t->peer->nodes_.end()) {
                            t->peer->applyClipScroll(n->second);
                        }
                    });
                }),
                view);
        }
    }
    // From here on the stored copy counts and the local node is out of date. An older entry for
    // the same view is replaced.
    auto [it, inserted] = nodes_.insert_or_assign(&view, node);
    Node &stored = it->second;
    // The parent's list is what viewChanged walks to place children and what forget and
    // removeChildren walk to drop them, so a child missing from it would stay behind in nodes_.
    if (View *parent = view.superview(); parent != nullptr) {
        if (auto p = nodes_.find(parent); p != nodes_.end()) {
            p->second.children.push_back(&view);
        }
    }
    // The container has its parent by now, which place needs, and for a clip view the scrolled
    // window and bars that place also sizes are in the stored node.
    place(stored);
    gtk_widget_set_visible(stored.fixed, !view.isHidden());
    gtk_widget_set_opacity(stored.fixed, view.alphaValue());
    applyView(stored);
    if (!view.trackingAreas().empty()) {
        trackViewPointer(stored);
    }
    applyAccessibilityLabel(stored);
    // The subviews come last, so they lie above this view's control, and their positions are
    // reckoned from this view's height.
    for (const auto &child : view.subviews()) {
        build(*child, childrenFixed(stored), view.frame().size.height);
    }
}

// Drops the records of a view and all below it but leaves the containers in the GTK tree; taking
// those out is the caller's part. A view whose node has a control must still exist here, since its
// class is asked for.
void GtkWindowPeer::forget(View *view) {
    auto found = nodes_.find(view);
    if (found == nodes_.end()) {
        return;
    }
    // Copied out first, as the erase below destroys the node and the list in it, and the recursion
    // needs both to be done with.
    std::vector<View *> children = found->second.children;
    GtkWidget *control = found->second.control;
    if (control != nullptr && dynamic_cast<FrameSurface *>(view) != nullptr) {
        forgetFrameSurface(control);
    }
    if (control != nullptr && dynamic_cast<TableView *>(view) != nullptr) {
        forgetTableView(control);
    }
    if (control != nullptr && dynamic_cast<SearchField *>(view) != nullptr) {
        forgetSearchField(control);
    }
    GtkWidget *fixed = found->second.fixed;
    nodes_.erase(found);
    for (View *child : children) {
        forget(child);
    }
    // A borrowed native widget (a web view's) outlives the node: give it back without its parent.
    if (control != nullptr && view_is_native_.count(control) > 0) {
        gtk_fixed_remove(GTK_FIXED(fixed), control);
    }
}

void GtkWindowPeer::removeChildren(Node &node) {
    // The list is moved out so that the loop runs over its own copy; clear then makes the member
    // empty for certain, as a moved-from vector may hold anything.
    std::vector<View *> children = std::move(node.children);
    node.children.clear();
    GtkWidget *fixed = childrenFixed(node);
    for (View *child : children) {
        auto found = nodes_.find(child);
        if (found == nodes_.end()) {
            continue;
        }
        // Read before forget, which erases the entry that found points to. Removing the container
        // afterwards drops the parent's reference to it and so to the widgets inside.
        GtkWidget *childFixed = found->second.fixed;
        forget(child);
        gtk_fixed_remove(GTK_FIXED(fixed), childFixed);
    }
}

void GtkWindowPeer::applyAccessibilityLabel(Node &node) {
    const std::string &label = node.view->accessibilityLabel();
    GtkWidget *target = node.control != nullptr ? node.control : node.fixed;
    // The label goes on the control where there is one, as that is what takes the focus. An empty
    // label is reset rather than set, so that GTK falls back on the name it finds itself, such as
    // a button's text. The -1 ends the argument list.
    if (!label.empty()) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    } else {
        gtk_accessible_reset_property(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_PROPERTY_LABEL);
    }
}

// Writes the model's values into the widgets, whatever has changed, so it must be harmless to
// repeat. First come the container's background, border and shadow, then one branch for the kind
// of control; as in makeControl the first matching class wins, and the two orders have to agree.
void GtkWindowPeer::applyView(Node &node) {
    View &view = *node.view;
    applyToolTip(node);
    updating_ = true;
    std::string css;
    if (auto color = view.backgroundColor()) {
        double radius = 0;
        if (auto *box = dynamic_cast<Box *>(&view)) {
            radius = box->cornerRadius();
        }
        css = "* { background-color: " + cssColor(*color) +
              "; border-radius: " + std::to_string(static_cast<int>(radius)) + "px; }";
    }
    // The radius is repeated here because a box may have a border and no background, in which case
    // the rule above is missing. Where both exist the later rule wins with the same value.
    if (auto *box = dynamic_cast<Box *>(&view); box && box->borderColor() && box->borderWidth() > 0) {
        css += " * { border: " + std::to_string(static_cast<int>(std::lround(box->borderWidth()))) + "px solid " +
               cssColor(*box->borderColor()) +
               "; border-radius: " + std::to_string(static_cast<int>(box->cornerRadius())) + "px; }";
    }
    if (auto *box = dynamic_cast<Box *>(&view); box && box->shadow()) {
        const auto &shadow = *box->shadow();
        Color color = shadow.color;
        // CSS has no opacity for a shadow by itself, so it goes into the colour: alpha 0.5 at
        // opacity 0.4 gives 0.2.
        color.alpha *= shadow.opacity;
        // The vertical offset changes its sign because CSS counts downwards: an offset of -2 in
        // the model, below the box, becomes 2px.
        css += " * { box-shadow: " + std::to_string(static_cast<int>(shadow.offset.x)) + "px " +
               std::to_string(static_cast<int>(-shadow.offset.y)) + "px " +
               std::to_string(static_cast<int>(shadow.radius)) + "px " + cssColor(color) + "; }";
    }
    // Set even when empty, so that a colour or border taken from the model also leaves the widget.
    setCss(node.fixed, css);
    // Marks the control as borrowed from the view, so that forget hands it back instead of leaving
    // it in a container that goes away.
    if (view.nativeWidget() != nullptr && node.control != nullptr) {
        view_is_native_.insert(node.control);
    }
    if (auto *search = dynamic_cast<SearchField *>(&view); search && node.control) {
        searchFieldChanged(node.control, *search);
    } else if (auto *field = dynamic_cast<TextField *>(&view); field && node.control) {
        std::string style;
        if (auto c = field->textColor()) {
            style += "color: " + cssColor(*c) + ";";
        }
        if (auto f = field->font()) {
            style += "font-size: " + std::to_string(static_cast<int>(f->pointSize)) + "px;" +
                     (f->bold ? "font-weight: bold;" : "");
        }
        setCss(node.control, "* {" + style + "}");
        if (GTK_IS_LABEL(node.control)) {
            gtk_label_set_text(GTK_LABEL(node.control), field->stringValue().c_str());
            float x = field->alignment() == TextAlignment::center  ? 0.5f
                      : field->alignment() == TextAlignment::right ? 1.0f
                                                                   : 0.0f;
            gtk_label_set_xalign(GTK_LABEL(node.control), x);
            gtk_label_set_justify(GTK_LABEL(node.control), x == 0.5f ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
        } else if (GTK_IS_ENTRY(node.control)) {
            // Written only when it differs: setting the text moves the cursor, which would disturb
            // the user in the middle of typing, when model and entry already agree.
            if (field->stringValue() != gtk_editable_get_text(GTK_EDITABLE(node.control))) {
                gtk_editable_set_text(GTK_EDITABLE(node.control), field->stringValue().c_str());
            }
            gtk_entry_set_placeholder_text(GTK_ENTRY(node.control), field->placeholder().c_str());
            gtk_entry_set_visibility(GTK_ENTRY(node.control), field->isSecure() ? FALSE : TRUE);
        }
        gtk_widget_set_sensitive(node.control, field->isEnabled());
    } else if (auto *popUp = dynamic_cast<PopUpButton *>(&view); popUp && node.control) {
        // A new list only when the titles changed: replacing it inside the widget's own selection signal
        // leaves it notifying list items that are gone.
        GListModel *shown = gtk_drop_down_get_model(GTK_DROP_DOWN(node.control));
        // The counts are compared first, so the loop can use one index for both lists without
        // running past either.
        bool same =
            shown != nullptr && GTK_IS_STRING_LIST(shown) && g_list_model_get_n_items(shown) == popUp->items().size();
        for (guint i = 0; same && i < popUp->items().size(); ++i) {
            same = popUp->items()[i]->title == gtk_string_list_get_string(GTK_STRING_LIST(shown), i);
        }
        if (!same) {
            GtkStringList *list = gtk_string_list_new(nullptr);
            for (const auto &item : popUp->items()) {
                gtk_string_list_append(list, item->title.c_str());
            }
            // The drop-down takes a reference of its own, so the one from creation is released.
            gtk_drop_down_set_model(GTK_DROP_DOWN(node.control), G_LIST_MODEL(list));
            g_object_unref(list);
        }
        // Selected after the list is in place, since a new model resets the selection and the
        // index refers to the new items. A notification that arrives when updating_ is already
        // false is caught in makeControl, where the index is compared with the model's.
        int index = popUp->indexOfSelectedItem();
        gtk_drop_down_set_selected(
            GTK_DROP_DOWN(node.control), index < 0 ? GTK_INVALID_LIST_POSITION : static_cast<guint>(index));
        gtk_widget_set_sensitive(node.control, popUp->isEnabled());
    } else if (auto *toggle = dynamic_cast<Switch *>(&view); toggle && node.control) {
        applySwitch(node.control, *toggle);
    } else if (auto *button = dynamic_cast<Button *>(&view); button && node.control) {
        if (GTK_IS_CHECK_BUTTON(node.control)) {
            gtk_check_button_set_label(GTK_CHECK_BUTTON(node.control), button->title().c_str());
            // A mixed state sets the button inactive and inconsistent; on and off clear the
            // inconsistent mark again.
            gtk_check_button_set_active(GTK_CHECK_BUTTON(node.control), button->state() == ControlState::on);
            gtk_check_button_set_inconsistent(GTK_CHECK_BUTTON(node.control), button->state() == ControlState::mixed);
        } else {
            gtk_button_set_label(GTK_BUTTON(node.control), button->title().c_str());
            // The bezel's fill and the border, by CSS on the button itself; without a border no bezel at all.
            std::string style;
            if (!button->isBordered()) {
                style += "background: none; box-shadow: none; border: none; padding: 0 4px;";
            } else if (auto c = button->bezelColor()) {
                style += "background: " + cssColor(*c) + "; background-image: none;";
            }
            if (auto c = button->contentTintColor()) {
                style += "color: " + cssColor(*c) + ";";
            }
            // Rounded up so that a thin border does not vanish: 0.4 gives 1px, where rounding to
            // the nearest would give 0. A border without a colour is black.
            if (button->borderWidth() > 0) {
                style += "border: " + std::to_string(static_cast<int>(std::ceil(button->borderWidth()))) + "px solid " +
                         cssColor(button->borderColor().value_or(Color::black())) + ";";
            }
            setCss(node.control, style.empty() ? std::string() : "* {" + style + "}");
            // Fetched after gtk_button_set_label, which makes the label if the button has none.
            // The child is checked because a button may hold another kind of widget.
            if (auto *label = gtk_button_get_child(GTK_BUTTON(node.control)); label && GTK_IS_LABEL(label)) {
                gtk_label_set_xalign(
                    GTK_LABEL(label),
                    button->alignment() == TextAlignment::center  ? 0.5f
                    : button->alignment() == TextAlignment::right ? 1.0f
                                                                  : 0.0f);
                // Without a bezel the title keeps to the button's frame, shortened where it is too long.
                gtk_label_set_ellipsize(
                    GTK_LABEL(label), button->isBordered() ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
            }
            if (!button->isBordered()) {
                gtk_widget_add_css_class(node.control, "flat");
            } else if (!button->isLinkStyle()) {
                gtk_widget_remove_css_class(node.control, "flat");
            }
            // This has to come last: setCss replaces the whole sheet, so a link's look takes the
            // place of the colours and borders gathered above. The flat class is needed here even
            // for a button with a border.
            if (button->isLinkStyle()) {
                gtk_widget_add_css_class(node.control, "flat");
                setCss(node.control, "* { color: #6cb4ff; text-decoration: underline; }");
            }
        }
        gtk_widget_set_sensitive(node.control, button->isEnabled());
    } else if (auto *progress = dynamic_cast<ProgressIndicator *>(&view); progress && node.control) {
        if (progress->isIndeterminate()) {
            // Each call moves the block one step, so it advances as often as the view is applied.
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(node.control));
        } else {
            double span = progress->maxValue() - progress->minValue();
            // An empty or reversed range gives 0 instead of a division by zero. With a range from
            // 10 to 30 the value 15 gives 5 / 20 = 0.25, and values outside the range are held to
            // the ends.
            double fraction = span > 0 ? (progress->doubleValue() - progress->minValue()) / span : 0;
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(node.control), std::clamp(fraction, 0.0, 1.0));
        }
        // This hides the control inside its container; the view's own hidden state acts on the
        // container, so the two do not overwrite each other.
        gtk_widget_set_visible(node.control, progress->isAnimating() || progress->isDisplayedWhenStopped());
    } else if (auto *image = dynamic_cast<ImageView *>(&view); image && node.control) {
        auto bundle = platform::foundation::Bundle::main();
        auto path =
            bundle && !image->imageName().empty() ? bundle->pathForResource(image->imageName(), "png") : std::nullopt;
        // Three sources in rising order: the named resource of the bundle, a file, which replaces
        // it, and an image object, which beats both. With none of them the null file name empties
        // the picture.
        if (!image->imageFile().empty()) {
            path = image->imageFile();
        }
        if (image->image()) {
            showImageInPicture(node.control, image->image());
        } else {
            gtk_picture_set_filename(GTK_PICTURE(node.control), path ? path->c_str() : nullptr);
        }
    } else if (auto *text = dynamic_cast<TextView *>(&view); text && node.control) {
        // Links become anchors of the label's markup; the rest is escaped text.
        const std::string &s = text->string();
        std::string markup;
        std::size_t at = 0;
        std::string linkColor = cssColor(text->linkColor());
        // The links are expected in the order of their text, with positions in code points. In
        // "See site now" a link at 4 with length 4 covers bytes 4 to 8: "See " is added as plain
        // text, "site" as an anchor, and at becomes 8 for the rest.
        for (const auto &link : text->links()) {
            std::size_t begin = byteOffset(s, link.location);
            std::size_t end = byteOffset(s, link.location + link.length);
            // A link that starts within the one before it is passed over, as anchors cannot
            // overlap and the length begin - at would wrap round. Its text still appears, as part
            // of what follows.
            if (begin < at) {
                continue;
            }
            markup += platform::foundation::markupEscaped(s.substr(at, begin - at));
            markup += "<a href=\"" + platform::foundation::markupEscaped(link.url) + "\">" +
                      platform::foundation::markupEscaped(s.substr(begin, end - begin)) + "</a>";
            at = end;
        }
        // The rest after the last link, or the whole text when there are none. substr throws for a
        // start beyond the end, hence the min; a start right at the end gives an empty string.
        markup += platform::foundation::markupEscaped(s.substr(std::min(at, s.size())));
        gtk_label_set_markup(GTK_LABEL(node.control), markup.c_str());
        gtk_label_set_selectable(GTK_LABEL(node.control), text->isSelectable() ? TRUE : FALSE);
        if (text->isSelectable()) {
            gtk_label_select_region(GTK_LABEL(node.control), 0, 0); // focus would otherwise select it all
        }
        gtk_label_set_justify(
            GTK_LABEL(node.control),
            text->alignment() == TextAlignment::center ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
        std::string style = "label { font-size: " + std::to_string(static_cast<int>(text->font().pointSize)) + "px; }";
        style += " label link { color: " + linkColor + "; }";
        if (auto c = text->textColor()) {
            style += " label { color: " + cssColor(*c) + "; }";
        }
        setCss(node.control, style);
    }
    updating_ = false;
}

} // namespace platform::ui::gtk
