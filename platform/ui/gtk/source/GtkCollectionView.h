#pragma once

#include <gtk/gtk.h>

#include "platform/ui/Property.h"

#include <memory>
#include <string_view>

namespace platform::ui {
class CollectionView;
class Image;
} // namespace platform::ui

namespace platform::ui::gtk {

// The widget of a collection view: a scrolled GtkGridView over one list item per entry, whose cells (reused by
// the grid) mirror the entry's item view (boxes with their fill, corner radius and shadow in CSS, images,
// labels). A motion controller on each cell reports the pointer's entering and leaving to the item, a click
// gesture its presses with their click count; the tiles take the focus by Tab (and the arrows), and Return or Space
// on the focused one is its single click. The widget holds the view weakly.
[[nodiscard]] GtkWidget *makeCollectionViewWidget(CollectionView &view);
// |property| of |view| changed: items (a reload), item (an item's views), layout or frame.
void collectionViewChanged(GtkWidget *widget, CollectionView &view, Property property);
// Shows |image| in |picture|; textures are kept per image while it lives.
void showImageInPicture(GtkWidget *picture, const std::shared_ptr<const Image> &image);

} // namespace platform::ui::gtk
