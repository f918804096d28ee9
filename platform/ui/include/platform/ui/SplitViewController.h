#pragma once

#include "platform/ui/SplitView.h"
#include "platform/ui/SplitViewItem.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform::ui {

// A view controller whose view is a split view with one pane per item, its children. Main thread only.
class SplitViewController : public ViewController {
public:
    [[nodiscard]] const std::vector<std::shared_ptr<SplitViewItem>> &splitViewItems() const { return items_; }
    // Adds the item's view as the next pane (loading this controller's view first); nothing when the view is not
    // a split view.
    void addSplitViewItem(std::shared_ptr<SplitViewItem> item);
    // The view as a split view; null when a subclass's layout made another kind.
    [[nodiscard]] std::shared_ptr<SplitView> splitView();

protected:
    std::shared_ptr<View> loadView() override;

private:
    std::vector<std::shared_ptr<SplitViewItem>> items_;
};

} // namespace platform::ui
