#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform::ui {

class CollectionView;
class CollectionViewItem;

struct IndexPath {
    int section = 0;
    int item = 0;
    friend bool operator==(const IndexPath &, const IndexPath &) = default;
};

// What fills a collection view and sizes its tiles (one section).
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    [[nodiscard]] virtual int numberOfItems(CollectionView &collectionView, int section) = 0;
    // Typically collectionView.makeItem(identifier, indexPath), filled for the entry.
    [[nodiscard]] virtual std::shared_ptr<CollectionViewItem>
    itemForRepresentedObjectAt(CollectionView &collectionView, const IndexPath &indexPath) = 0;
    virtual void didSelectItems(CollectionView &collectionView, const std::vector<IndexPath> &indexPaths) {
        (void)collectionView;
        (void)indexPaths;
    }
    [[nodiscard]] virtual Size sizeForItemAt(CollectionView &collectionView, const IndexPath &indexPath) {
        (void)collectionView;
        (void)indexPath;
        return {100, 100};
    }
    [[nodiscard]] virtual Size referenceSizeForHeaderInSection(CollectionView &collectionView, int section) {
        (void)collectionView;
        (void)section;
        return {0, 0};
    }
};

// The flow layout: tiles left to right in rows, with these least gaps.
struct CollectionViewFlowLayout {
    double minimumInteritemSpacing = 10;
    double minimumLineSpacing = 10;
};

// A scrolling grid of tiles, one per entry of its data source. Every entry's item is made when the data is
// (re)loaded; items of the entries before are kept by identifier and handed out again by makeItem(). The GTK back
// end shows it as a grid view whose cells mirror the items' views. Main thread only.
class CollectionView : public View {
public:
    using ItemMaker = std::function<std::shared_ptr<CollectionViewItem>()>;

    using View::View;
    ~CollectionView() override;

    // Held weakly.
    void setDataSource(const std::shared_ptr<CollectionViewDataSource> &dataSource) { dataSource_ = dataSource; }
    [[nodiscard]] std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Makes items of |identifier| (the platform's registered nib).
    void registerItem(const std::string &identifier, ItemMaker maker);
    // An item of |identifier| for |indexPath|: a reused one when there is one, else a new one; null when the
    // identifier is not registered.
    [[nodiscard]] std::shared_ptr<CollectionViewItem>
    makeItem(const std::string &identifier, const IndexPath &indexPath);
    // Asks the data source again for every entry and its item.
    void reloadData();

    [[nodiscard]] int numberOfItems() const { return static_cast<int>(items_.size()); }
    // The item shown for entry |index|, or null.
    [[nodiscard]] std::shared_ptr<CollectionViewItem> itemAt(int index) const;
    [[nodiscard]] std::shared_ptr<CollectionViewItem> item(const IndexPath &indexPath) const {
        return itemAt(indexPath.item);
    }
    [[nodiscard]] Size itemSize(int index);
    // Where entry |index| lies in the view (y-up), by the flow layout over the view's width.
    [[nodiscard]] Rect frameForItem(int index);
    [[nodiscard]] const CollectionViewFlowLayout &collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(CollectionViewFlowLayout layout);

    [[nodiscard]] bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    [[nodiscard]] bool allowsEmptySelection() const { return allowsEmptySelection_; }
    void setAllowsEmptySelection(bool allows) { allowsEmptySelection_ = allows; }
    [[nodiscard]] bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

    // Back-end side: the entries whose item views changed since the last call (all of them after a reload).
    [[nodiscard]] std::set<int> takeChangedItems();
    // Back-end side: bumped by every reload.
    [[nodiscard]] std::uint64_t reloadCount() const { return reloads_; }

    [[nodiscard]] std::string_view kind() const override { return "CollectionView"; }

protected:
    void hostedViewChanged(View &view, Property property) override;

private:
    void recycle(const std::shared_ptr<CollectionViewItem> &item);

    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::map<std::string, ItemMaker> makers_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewItem>>> reusable_;
    std::vector<std::shared_ptr<CollectionViewItem>> items_;
    std::set<int> changed_;
    std::uint64_t reloads_ = 0;
    CollectionViewFlowLayout layout_;
    bool selectable_ = false;
    bool allowsEmptySelection_ = true;
    bool allowsMultipleSelection_ = false;
};

} // namespace platform::ui
