#pragma once

#include "platform/ui/Event.h"

#include <memory>
#include <string>

namespace platform::ui {

class CollectionView;
class View;

// The controller of one tile of a collection view: it owns the tile's view (built on first use by loadView(),
// then viewDidLoad()) and takes the tile's pointer events. A collection view reuses its items for other entries
// (prepareForReuse() first). Main thread only.
class CollectionViewItem : public std::enable_shared_from_this<CollectionViewItem> {
public:
    CollectionViewItem() = default;
    virtual ~CollectionViewItem();
    CollectionViewItem(const CollectionViewItem &) = delete;
    CollectionViewItem &operator=(const CollectionViewItem &) = delete;

    [[nodiscard]] std::shared_ptr<View> view();
    [[nodiscard]] bool isViewLoaded() const { return view_ != nullptr; }
    // The identifier the item was registered and made under.
    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    // The collection view showing the item, or null.
    [[nodiscard]] CollectionView *collectionView() const { return collectionView_; }
    // The entry the item shows now, or -1 while it waits for reuse.
    [[nodiscard]] int representedIndex() const { return index_; }

    [[nodiscard]] virtual bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }

    // The user's events on the tile (from the back end, or a test). Return or Space on the tile that has the
    // keyboard focus comes as a single click's mouseDown.
    virtual void mouseDown(const MouseEvent &event) { (void)event; }
    virtual void mouseEntered(const MouseEvent &event) { (void)event; }
    virtual void mouseExited(const MouseEvent &event) { (void)event; }

protected:
    // An empty view by default.
    virtual std::shared_ptr<View> loadView();
    virtual void viewDidLoad() {}
    virtual void prepareForReuse() {}

private:
    friend class CollectionView;
    std::shared_ptr<View> view_;
    std::string identifier_;
    CollectionView *collectionView_ = nullptr;
    int index_ = -1;
    bool selected_ = false;
};

} // namespace platform::ui
