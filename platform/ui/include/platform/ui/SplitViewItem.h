#pragma once

#include "platform/ui/SplitView.h"

#include <memory>

namespace platform::ui {

class ViewController;

// One pane of a split view controller: its view controller, its role and the limits of its thickness.
class SplitViewItem {
public:
    enum class Behavior { standard, sidebar, contentList };

    SplitViewItem(std::shared_ptr<ViewController> viewController, Behavior behavior)
        : viewController_(std::move(viewController)), behavior_(behavior) {}

    // A sidebar on the left; it can collapse until told otherwise.
    [[nodiscard]] static std::shared_ptr<SplitViewItem> sidebar(std::shared_ptr<ViewController> viewController) {
        auto item = std::make_shared<SplitViewItem>(std::move(viewController), Behavior::sidebar);
        item->canCollapse = true;
        return item;
    }
    // The main content beside a sidebar.
    [[nodiscard]] static std::shared_ptr<SplitViewItem> contentList(std::shared_ptr<ViewController> viewController) {
        return std::make_shared<SplitViewItem>(std::move(viewController), Behavior::contentList);
    }

    [[nodiscard]] const std::shared_ptr<ViewController> &viewController() const { return viewController_; }
    [[nodiscard]] Behavior behavior() const { return behavior_; }

    double minimumThickness = 0;
    double maximumThickness = SplitView::unlimited;
    // Whether the user may collapse it (the model offers no collapsing; a back end honours the flag).
    bool canCollapse = false;

private:
    std::shared_ptr<ViewController> viewController_;
    Behavior behavior_;
};

} // namespace platform::ui
