/*
 * Gives the tiles their behaviour: a shared base handles click and shadow, and the catalog and
 * application tiles add hover colours. Pointer entry puts shadow and selection colour on the
 * container, exit takes both off, and an application tile is also reset before reuse.
 */
#include "app/catalog/AppItemView.h"
#include "app/catalog/CatalogItemView.h"
#include "app/catalog/CollectionViewItemBase.h"
#include "app/interfaces/K.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;

CollectionViewItemBase::CollectionViewItemBase() {
    shadowLayer_.color = K::shadowColor();
    shadowLayer_.opacity = 1.0;
    shadowLayer_.offset = ui::Point{5.0, -5.0};
    shadowLayer_.radius = 6.0;
}

void CollectionViewItemBase::viewDidLoad() {
    if (auto root = std::dynamic_pointer_cast<ui::Box>(view())) {
        root->setCornerRadius(8.0);
    }
}

// The second press of a double click arrives with count 2 and is ignored, so a double click acts
// once.
void CollectionViewItemBase::mouseDown(const ui::MouseEvent &event) {
    if (event.clickCount == 1 && clickActionHandler_) {
        auto handler = clickActionHandler_; // the handler may replace itself
        handler();
    }
}

// Takes the shadow off the previous host first, so a tile has at most one shadowed box. The host
// must be owned by a shared_ptr; a weak pointer to it is kept for removeShadow.
void CollectionViewItemBase::addShadow(ui::Box &host) {
    removeShadow();
    host.setShadow(shadowLayer_);
    shadowHost_ = host.shared_from_this();
}

void CollectionViewItemBase::removeShadow() {
    if (auto host = std::dynamic_pointer_cast<ui::Box>(shadowHost_.lock())) {
        host->setShadow(std::nullopt);
    }
    shadowHost_.reset();
}

void CatalogItemView::viewDidLoad() {
    CollectionViewItemBase::viewDidLoad();
    outlets_.containerBox->setBackgroundColor(ui::Color::controlBackgroundColor());
    outlets_.imgViewCatalog->setCornerRadius(10.0);
}

void CatalogItemView::mouseEntered(const ui::MouseEvent &) {
    addShadow(*outlets_.containerBox);
    outlets_.containerBox->setBackgroundColor(ui::Color::selectedControlColor());
}

void CatalogItemView::mouseExited(const ui::MouseEvent &) {
    removeShadow();
    outlets_.containerBox->setBackgroundColor(ui::Color::controlBackgroundColor());
}

void AppItemView::viewDidLoad() {
    CollectionViewItemBase::viewDidLoad();
    outlets_.containerBox->setBackgroundColor(ui::Color::controlBackgroundColor());
    outlets_.imgViewApp->setCornerRadius(10.0);
}

// The id goes first, even without a loaded view: a late icon compares it and then no longer
// matches.
void AppItemView::prepareForReuse() {
    representedAppId_.clear();
    if (!isViewLoaded()) {
        return;
    }
    removeShadow();
    outlets_.containerBox->setBackgroundColor(ui::Color::controlBackgroundColor());
    // Otherwise an entry without an icon would show the previous entry's.
    outlets_.imgViewApp->setImage(nullptr);
    outlets_.imgViewApp->setImageName("");
}

void AppItemView::mouseEntered(const ui::MouseEvent &) {
    addShadow(*outlets_.containerBox);
    outlets_.containerBox->setBackgroundColor(ui::Color::selectedControlColor());
}

void AppItemView::mouseExited(const ui::MouseEvent &) {
    removeShadow();
    outlets_.containerBox->setBackgroundColor(ui::Color::controlBackgroundColor());
}

} // namespace app
