/*
 * Builds the items that a data source supplies, keeps them in index order and records which
 * indices have changed. A reload first returns the old items to pools kept per identifier, so that
 * makeItem() can hand them out again while the data source fills the new list. Loaded item views
 * have the collection view as their change host, so a change inside one comes back through
 * hostedViewChanged() and its index waits in changed_ until takeChangedItems() empties the set.
 * Items point back with a raw pointer, which the destructor has to clear.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/CollectionViewItem.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::ui {

// The view is shared and may outlive the item, so it must not keep reporting to the host.
CollectionViewItem::~CollectionViewItem() {
    if (view_) {
        view_->setChangeHost(nullptr);
    }
}

std::shared_ptr<View> CollectionViewItem::view() {
    if (!view_) {
        // view_ is filled before viewDidLoad() runs, so a call to view() from there returns this
        // view instead of loading another.
        view_ = loadView();
        if (!view_) {
            view_ = std::make_shared<View>();
        }
        if (collectionView_ != nullptr) {
            view_->setChangeHost(collectionView_);
        }
        viewDidLoad();
    }
    return view_;
}

std::shared_ptr<View> CollectionViewItem::loadView() {
    return std::make_shared<View>();
}

CollectionView::~CollectionView() {
    for (auto &item : items_) {
        if (item) {
            item->collectionView_ = nullptr;
            if (item->view_) {
                item->view_->setChangeHost(nullptr);
            }
        }
    }
    // Pooled items are never null, because recycle() turns null away, whereas items_ may hold null
    // entries.
    for (auto &[identifier, pool] : reusable_) {
        for (auto &item : pool) {
            item->collectionView_ = nullptr;
            if (item->view_) {
                item->view_->setChangeHost(nullptr);
            }
        }
    }
}

void CollectionView::registerItem(const std::string &identifier, ItemMaker maker) {
    makers_[identifier] = std::move(maker);
}

// Takes the last pooled item, or else calls the registered maker; returns null when there is no
// maker or it yields nothing.
std::shared_ptr<CollectionViewItem>
CollectionView::makeItem(const std::string &identifier, const IndexPath &indexPath) {
    std::shared_ptr<CollectionViewItem> item;
    auto &pool = reusable_[identifier];
    if (!pool.empty()) {
        item = pool.back();
        pool.pop_back();
    } else {
        auto maker = makers_.find(identifier);
        if (maker == makers_.end() || !maker->second) {
            return nullptr;
        }
        item = maker->second();
        if (!item) {
            return nullptr;
        }
        item->identifier_ = identifier;
    }
    item->collectionView_ = this;
    item->index_ = indexPath.item;
    if (item->isViewLoaded()) {
        item->view_->setChangeHost(this);
    }
    return item;
}

void CollectionView::recycle(const std::shared_ptr<CollectionViewItem> &item) {
    if (!item) {
        return;
    }
    item->index_ = -1;
    item->setSelected(false);
    item->prepareForReuse();
    // An item without an identifier did not come from makeItem(), so no pool could serve it again
    // and it is dropped.
    if (!item->identifier_.empty() && item->collectionView_ == this) {
        reusable_[item->identifier_].push_back(item);
    }
}

void CollectionView::reloadData() {
    std::vector<std::shared_ptr<CollectionViewItem>> old = std::move(items_);
    items_.clear();
    for (const auto &item : old) {
        recycle(item);
    }
    auto source = dataSource_.lock();
    int count = source ? std::max(0, source->numberOfItems(*this, 0)) : 0;
    items_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A null item still takes its slot, so that positions in items_ match the data source's
        // indices.
        auto item = source->itemForRepresentedObjectAt(*this, IndexPath{0, i});
        if (item) {
            item->collectionView_ = this;
            item->index_ = i;
            (void)item->view();
            item->view_->setChangeHost(this);
        }
        items_.push_back(std::move(item));
    }
    changed_.clear();
    for (int i = 0; i < count; ++i) {
        changed_.insert(i);
    }
    ++reloads_;
    changed(Property::items);
}

std::shared_ptr<CollectionViewItem> CollectionView::itemAt(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

Size CollectionView::itemSize(int index) {
    auto source = dataSource_.lock();
    return source ? source->sizeForItemAt(*this, IndexPath{0, index}) : Size{100, 100};
}

// Lays items out in rows from the top, with y measured from the bottom edge. With a frame of 320
// by 200, items of 100 by 50 and both spacings 10, the pitch is 110 and floor(330 / 110) gives 3
// columns; index 4 is row 1, column 1, at x 110 and y 200 - 60 - 50 = 90.
Rect CollectionView::frameForItem(int index) {
    Size size = itemSize(index);
    double pitchX = size.width + layout_.minimumInteritemSpacing;
    int columns =
        std::max(1, static_cast<int>(std::floor((frame().size.width + layout_.minimumInteritemSpacing) / pitchX)));
    int row = index / columns;
    int column = index % columns;
    double top = static_cast<double>(row) * (size.height + layout_.minimumLineSpacing);
    return {{static_cast<double>(column) * pitchX, frame().size.height - top - size.height}, size};
}

void CollectionView::setCollectionViewLayout(CollectionViewFlowLayout layout) {
    layout_ = layout;
    changed(Property::layout);
}

std::set<int> CollectionView::takeChangedItems() {
    return std::exchange(changed_, {});
}

void CollectionView::hostedViewChanged(View &view, Property property) {
    (void)property;
    // The change may come from a nested view, but only an item's topmost view can be matched.
    const View *root = &view;
    while (root->superview() != nullptr) {
        root = root->superview();
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] && items_[i]->view_.get() == root) {
            changed_.insert(static_cast<int>(i));
            changed(Property::item);
            return;
        }
    }
}

} // namespace platform::ui
