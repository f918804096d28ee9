#include "GtkCollectionView.h"

#include "GObjectOwnedData.h"

#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Box.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

std::string cssColor(const Color &c, double alpha) {
    char text[64];
    std::snprintf(
        text,
        sizeof text,
        "rgba(%d,%d,%d,%.3f)",
        static_cast<int>(std::lround(c.red * 255)),
        static_cast<int>(std::lround(c.green * 255)),
        static_cast<int>(std::lround(c.blue * 255)),
        alpha);
    return text;
}

void setWidgetCss(GtkWidget *widget, const std::string &css) {
    auto *provider = static_cast<GtkCssProvider *>(g_object_get_data(G_OBJECT(widget), "quorvel-css"));
    if (provider == nullptr) {
        provider = gtk_css_provider_new();
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(
            gtk_widget_get_style_context(widget),
            GTK_STYLE_PROVIDER(provider),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_set_data_full(G_OBJECT(widget), "quorvel-css", provider, g_object_unref);
    }
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
}

// The CSS of a box: its fill, corners, border and shadow (the shadow's y offset turned downwards).
std::string boxCss(const View &view) {
    std::string css;
    if (auto color = view.backgroundColor()) {
        css += "background-color: " + cssColor(*color, color->alpha) + ";";
    }
    if (const auto *box = dynamic_cast<const Box *>(&view)) {
        css += "border-radius: " + std::to_string(static_cast<int>(std::lround(box->cornerRadius()))) + "px;";
        if (box->borderColor() && box->borderWidth() > 0) {
            css += "border: " + std::to_string(static_cast<int>(std::lround(box->borderWidth()))) + "px solid " +
                   cssColor(*box->borderColor(), box->borderColor()->alpha) + ";";
        }
        if (const auto &shadow = box->shadow()) {
            css += "box-shadow: " + std::to_string(static_cast<int>(std::lround(shadow->offset.x))) + "px " +
                   std::to_string(static_cast<int>(std::lround(-shadow->offset.y))) + "px " +
                   std::to_string(static_cast<int>(std::lround(shadow->radius))) + "px " +
                   cssColor(shadow->color, shadow->color.alpha * shadow->opacity) + ";";
        }
    }
    return css.empty() ? std::string() : "* {" + css + "}";
}

struct TextureEntry {
    std::weak_ptr<const Image> image;
    GdkTexture *texture = nullptr;
};
std::unordered_map<const Image *, TextureEntry> &textures() {
    static std::unordered_map<const Image *, TextureEntry> cache;
    return cache;
}

GdkTexture *textureOf(const std::shared_ptr<const Image> &image) {
    auto &cache = textures();
    if (auto found = cache.find(image.get()); found != cache.end()) {
        if (auto alive = found->second.image.lock(); alive == image) {
            return found->second.texture;
        }
        g_object_unref(found->second.texture);
        cache.erase(found);
    }
    if (cache.size() > 1024) {
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.image.expired()) {
                g_object_unref(it->second.texture);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    }
    const auto &pixels = image->rgba();
    GBytes *bytes = g_bytes_new(pixels.data(), pixels.size());
    GdkTexture *texture = gdk_memory_texture_new(
        image->width(), image->height(), GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(image->width()) * 4);
    g_bytes_unref(bytes);
    cache[image.get()] = TextureEntry{image, texture};
    return texture;
}

// One collection view's widget state, owned by its scrolled window.
struct Grid {
    std::weak_ptr<View> view;
    GtkWidget *scrolled = nullptr;
    GtkWidget *gridView = nullptr;
    GtkStringList *entries = nullptr;
    std::map<int, GtkWidget *> bound; // entry -> the cell that shows it now
    std::uint64_t reloads = 0;
    bool loaded = false;
};

CollectionView *viewOf(Grid *grid) {
    auto view = grid->view.lock();
    return dynamic_cast<CollectionView *>(view.get());
}

std::shared_ptr<CollectionViewItem> itemOfCell(Grid *grid, GtkWidget *cell) {
    auto *view = viewOf(grid);
    if (view == nullptr) {
        return nullptr;
    }
    int position = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(cell), "quorvel-position")) - 1;
    return view->itemAt(position);
}

void clearChildren(GtkWidget *fixed) {
    while (GtkWidget *child = gtk_widget_get_first_child(fixed)) {
        gtk_fixed_remove(GTK_FIXED(fixed), child);
    }
}

void renderView(View &view, GtkWidget *parentFixed, double parentHeight) {
    if (view.isHidden()) {
        return;
    }
    const Rect &f = view.frame();
    int width = std::max(0, static_cast<int>(std::lround(f.size.width)));
    int height = std::max(0, static_cast<int>(std::lround(f.size.height)));
    GtkWidget *widget = nullptr;
    if (auto *image = dynamic_cast<ImageView *>(&view)) {
        widget = gtk_picture_new();
        gtk_picture_set_can_shrink(GTK_PICTURE(widget), TRUE);
        gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
        if (image->image()) {
            showImageInPicture(widget, image->image());
        } else if (!image->imageFile().empty()) {
            gtk_picture_set_filename(GTK_PICTURE(widget), image->imageFile().c_str());
        } else if (auto bundle = platform::foundation::Bundle::main(); bundle && !image->imageName().empty()) {
            if (auto path = bundle->pathForResource(image->imageName(), "png")) {
                gtk_picture_set_filename(GTK_PICTURE(widget), path->c_str());
            }
        }
        if (image->cornerRadius() > 0) {
            setWidgetCss(
                widget, "* { border-radius: " + std::to_string(static_cast<int>(image->cornerRadius())) + "px; }");
        }
    } else if (auto *field = dynamic_cast<TextField *>(&view)) {
        widget = gtk_label_new(field->stringValue().c_str());
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
        gtk_label_set_xalign(GTK_LABEL(widget), field->alignment() == TextAlignment::left ? 0.0f : 0.5f);
        std::string css;
        if (auto c = field->textColor()) {
            css += "color: " + cssColor(*c, c->alpha) + ";";
        }
        if (auto font = field->font()) {
            css += "font-size: " + std::to_string(static_cast<int>(font->pointSize)) + "px;";
        }
        if (!css.empty()) {
            setWidgetCss(widget, "* {" + css + "}");
        }
    } else {
        widget = gtk_fixed_new();
        gtk_widget_set_overflow(widget, GTK_OVERFLOW_VISIBLE);
        std::string css = boxCss(view);
        if (!css.empty()) {
            setWidgetCss(widget, css);
        }
    }
    gtk_widget_set_size_request(widget, width, height);
    gtk_fixed_put(GTK_FIXED(parentFixed), widget, f.origin.x, parentHeight - f.origin.y - f.size.height);
    if (GTK_IS_FIXED(widget)) {
        for (const auto &child : view.subviews()) {
            renderView(*child, widget, f.size.height);
        }
    }
}

void renderCell(Grid *grid, GtkWidget *cell) {
    clearChildren(cell);
    auto item = itemOfCell(grid, cell);
    if (!item) {
        return;
    }
    auto root = item->view();
    Size size = root->frame().size;
    gtk_widget_set_size_request(
        cell, static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
    // The root's own origin does not move it inside its cell.
    Rect frame = root->frame();
    double height = frame.size.height;
    GtkWidget *fixed = gtk_fixed_new();
    std::string css = boxCss(*root);
    if (!css.empty()) {
        setWidgetCss(fixed, css);
    }
    gtk_widget_set_size_request(
        fixed, static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(height)));
    // The pointer's target is the cell itself, never the mirror inside it: a hover that changes the item renders
    // the mirror anew, and a widget that goes while it is the target of a press in progress crashes GTK.
    gtk_widget_set_can_target(fixed, FALSE);
    gtk_fixed_put(GTK_FIXED(cell), fixed, 0, 0);
    for (const auto &child : root->subviews()) {
        renderView(*child, fixed, height);
    }
}

void applyLayout(Grid *grid) {
    auto *view = viewOf(grid);
    if (view == nullptr) {
        return;
    }
    Size item = view->numberOfItems() > 0 ? view->itemSize(0) : Size{100, 100};
    const auto &layout = view->collectionViewLayout();
    double pitch = item.width + layout.minimumInteritemSpacing;
    guint columns = static_cast<guint>(
        std::max(1.0, std::floor((view->frame().size.width + layout.minimumInteritemSpacing) / std::max(1.0, pitch))));
    gtk_grid_view_set_min_columns(GTK_GRID_VIEW(grid->gridView), columns);
    gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid->gridView), columns);
    setWidgetCss(
        grid->gridView,
        "gridview { background: transparent; } gridview > child { padding: 0; margin: " +
            std::to_string(static_cast<int>(layout.minimumLineSpacing / 2)) + "px " +
            std::to_string(static_cast<int>(layout.minimumInteritemSpacing / 2)) + "px; background: transparent; }");
}

void reload(Grid *grid) {
    auto *view = viewOf(grid);
    if (view == nullptr) {
        return;
    }
    guint old = g_list_model_get_n_items(G_LIST_MODEL(grid->entries));
    auto count = static_cast<guint>(view->numberOfItems());
    std::vector<std::string> names(count);
    std::vector<const char *> texts;
    for (guint i = 0; i < count; ++i) {
        names[i] = std::to_string(i);
        texts.push_back(names[i].c_str());
    }
    texts.push_back(nullptr);
    grid->reloads = view->reloadCount();
    (void)view->takeChangedItems();
    // Every cell is bound again, so each shows its entry's new item.
    gtk_string_list_splice(grid->entries, 0, old, texts.data());
    applyLayout(grid);
}

void onSetup(GtkSignalListItemFactory *, GtkListItem *listItem, gpointer data) {
    guardCallback("The GTK set-up of a collection view cell", [listItem, data] {
        auto *grid = static_cast<Grid *>(data);
        GtkWidget *cell = gtk_fixed_new();
        gtk_widget_set_overflow(cell, GTK_OVERFLOW_VISIBLE);
        GtkGesture *click = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
        g_signal_connect(
            click,
            "pressed",
            G_CALLBACK(+[](GtkGestureClick *gesture, int presses, double x, double y, gpointer g) {
                guardCallback("The GTK click handler of a collection view cell", [gesture, presses, x, y, g] {
                    GtkWidget *cell = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                    if (auto item = itemOfCell(static_cast<Grid *>(g), cell)) {
                        MouseEvent event;
                        event.clickCount = presses;
                        event.locationInWindow = Point{x, y};
                        item->mouseDown(event);
                    }
                });
            }),
            grid);
        gtk_widget_add_controller(cell, GTK_EVENT_CONTROLLER(click));
        GtkEventController *motion = gtk_event_controller_motion_new();
        g_signal_connect(
            motion,
            "enter",
            G_CALLBACK(+[](GtkEventControllerMotion *controller, double, double, gpointer g) {
                guardCallback("The GTK enter handler of a collection view cell", [controller, g] {
                    GtkWidget *cell = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                    if (auto item = itemOfCell(static_cast<Grid *>(g), cell)) {
                        item->mouseEntered(MouseEvent{});
                    }
                });
            }),
            grid);
        g_signal_connect(
            motion,
            "leave",
            G_CALLBACK(+[](GtkEventControllerMotion *controller, gpointer g) {
                guardCallback("The GTK leave handler of a collection view cell", [controller, g] {
                    GtkWidget *cell = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                    if (auto item = itemOfCell(static_cast<Grid *>(g), cell)) {
                        item->mouseExited(MouseEvent{});
                    }
                });
            }),
            grid);
        gtk_widget_add_controller(cell, motion);
        gtk_list_item_set_child(listItem, cell);
    });
}

void onBind(GtkSignalListItemFactory *, GtkListItem *listItem, gpointer data) {
    guardCallback("The GTK binding of a collection view cell", [listItem, data] {
        auto *grid = static_cast<Grid *>(data);
        GtkWidget *cell = gtk_list_item_get_child(listItem);
        int position = static_cast<int>(gtk_list_item_get_position(listItem));
        g_object_set_data(G_OBJECT(cell), "quorvel-position", GINT_TO_POINTER(position + 1));
        grid->bound[position] = cell;
        renderCell(grid, cell);
    });
}

void onUnbind(GtkSignalListItemFactory *, GtkListItem *listItem, gpointer data) {
    guardCallback("The GTK unbinding of a collection view cell", [listItem, data] {
        auto *grid = static_cast<Grid *>(data);
        GtkWidget *cell = gtk_list_item_get_child(listItem);
        int position = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(cell), "quorvel-position")) - 1;
        if (auto found = grid->bound.find(position); found != grid->bound.end() && found->second == cell) {
            grid->bound.erase(found);
        }
        g_object_set_data(G_OBJECT(cell), "quorvel-position", GINT_TO_POINTER(0));
        clearChildren(cell);
    });
}

// The entry whose cell holds GTK's focus (the grid's list item around the cell, or a widget inside it), or -1.
int focusedEntry(Grid *grid) {
    GtkRoot *root = gtk_widget_get_root(grid->gridView);
    GtkWidget *focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    if (focus == nullptr || !gtk_widget_is_ancestor(focus, grid->gridView)) {
        return -1;
    }
    for (const auto &[entry, cell] : grid->bound) {
        if (cell == focus || gtk_widget_is_ancestor(cell, focus) || gtk_widget_is_ancestor(focus, cell)) {
            return entry;
        }
    }
    return -1;
}

// Return or Space on the tile that has the focus is its single click, as a GTK button takes them for its click.
// Ahead of the grid's own keys: its Return would activate the entry, which a double click does too.
gboolean onKeyPressed(GtkEventControllerKey *, guint keyval, guint, GdkModifierType state, gpointer data) {
    return guardCallback("The GTK key handler of a collection view", FALSE, [&]() -> gboolean {
        const bool press = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter ||
                           keyval == GDK_KEY_space || keyval == GDK_KEY_KP_Space;
        if (!press || (state & gtk_accelerator_get_default_mod_mask()) != 0) {
            return FALSE;
        }
        auto *grid = static_cast<Grid *>(data);
        auto *view = viewOf(grid);
        const int entry = focusedEntry(grid);
        auto item = view != nullptr && entry >= 0 ? view->itemAt(entry) : nullptr;
        if (!item) {
            return FALSE;
        }
        MouseEvent click;
        click.clickCount = 1;
        item->mouseDown(click);
        return TRUE;
    });
}

} // namespace

void showImageInPicture(GtkWidget *picture, const std::shared_ptr<const Image> &image) {
    gtk_picture_set_paintable(GTK_PICTURE(picture), image ? GDK_PAINTABLE(textureOf(image)) : nullptr);
}

GtkWidget *makeCollectionViewWidget(CollectionView &view) {
    auto *grid = new Grid;
    grid->view = view.shared_from_this();
    grid->entries = gtk_string_list_new(nullptr);
    GtkListItemFactory *factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(onSetup), grid);
    g_signal_connect(factory, "bind", G_CALLBACK(onBind), grid);
    g_signal_connect(factory, "unbind", G_CALLBACK(onUnbind), grid);
    // The grid view owns the selection model, which owns the list.
    GtkNoSelection *selection = gtk_no_selection_new(G_LIST_MODEL(grid->entries));
    grid->gridView = gtk_grid_view_new(GTK_SELECTION_MODEL(selection), factory);
    GtkEventController *keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), grid);
    gtk_widget_add_controller(grid->gridView, keys);
    grid->scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(grid->scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(grid->scrolled), grid->gridView);
    attachOwned(grid->scrolled, "quorvel-grid", grid);
    reload(grid);
    return grid->scrolled;
}

void collectionViewChanged(GtkWidget *widget, CollectionView &view, Property property) {
    auto *grid = static_cast<Grid *>(g_object_get_data(G_OBJECT(widget), "quorvel-grid"));
    if (grid == nullptr) {
        return;
    }
    if (property == Property::items || view.reloadCount() != grid->reloads) {
        reload(grid);
        return;
    }
    if (property == Property::layout || property == Property::frame) {
        applyLayout(grid);
        return;
    }
    for (int index : view.takeChangedItems()) {
        if (auto found = grid->bound.find(index); found != grid->bound.end()) {
            renderCell(grid, found->second);
        }
    }
}

} // namespace platform::ui::gtk
