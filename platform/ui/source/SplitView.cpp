/*
 * Lays panes side by side with a divider between neighbours. Each pane stores a wanted thickness
 * within its limits, and layout() derives the frames from those, with the last pane taking what is
 * left. Adding a pane or moving a divider changes the stored values and then lays out again. The
 * controller supplies the split view as its own view and turns each item into a pane.
 */
#include "platform/ui/SplitView.h"

#include "platform/ui/Color.h"
#include "platform/ui/SplitViewController.h"

#include <algorithm>

namespace platform::ui {

SplitView::~SplitView() {
    for (auto &divider : dividers_) {
        // A divider held elsewhere can outlive the split view, so its back pointer is cleared.
        divider->splitView_ = nullptr;
    }
}

void SplitView::addPane(std::shared_ptr<View> view, double minimumThickness, double maximumThickness) {
    if (!view) {
        return;
    }
    if (!panes_.empty()) {
        // The divider takes the index of the pane before it: a third pane brings divider 1.
        auto divider = std::make_shared<SplitViewDivider>(*this, panes_.size() - 1);
        divider->setBackgroundColor(Color{0, 0, 0, 0.1});
        dividers_.push_back(divider);
        addSubview(divider);
    }
    // A maximum below the minimum is raised to it, since std::clamp needs ordered limits.
    const double maximum = std::max(minimumThickness, maximumThickness);
    panes_.push_back({view, minimumThickness, maximum, minimumThickness});
    addSubview(std::move(view));
    layout();
}

double SplitView::thicknessOfPane(std::size_t index) const {
    return panes_.at(index).view->frame().size.width;
}

bool SplitView::setPosition(double position, std::size_t ofDividerAt) {
    // The last pane has no divider after it, so it can't be sized here.
    if (ofDividerAt + 1 >= panes_.size()) {
        return false;
    }
    double start = 0;
    for (std::size_t i = 0; i < ofDividerAt; ++i) {
        start += panes_[i].thickness + dividerThickness;
    }
    Pane &pane = panes_[ofDividerAt];
    const double wanted = std::clamp(position - start, pane.minimum, pane.maximum);
    if (wanted == pane.thickness) {
        return false;
    }
    pane.thickness = wanted;
    layout();
    return true;
}

void SplitView::layout() {
    if (panes_.empty()) {
        return;
    }
    const double width = frame().size.width;
    const double height = frame().size.height;
    const double lastMinimum = panes_.back().minimum;
    double x = 0;
    for (std::size_t i = 0; i + 1 < panes_.size(); ++i) {
        Pane &pane = panes_[i];
        // The last pane keeps its minimum where this one can give way.
        const double room = width - x - dividerThickness - lastMinimum;
        // The squeezed value isn't stored, so a pane regains its wanted thickness when the view
        // widens. The pane's own minimum wins over the room left: with room 80 and minimum 100 it
        // gets 100.
        const double thickness = std::clamp(std::min(pane.thickness, room), pane.minimum, pane.maximum);
        pane.view->setFrame({{x, 0}, {thickness, height}});
        x += thickness;
        dividers_[i]->setFrame({{x, 0}, {dividerThickness, height}});
        x += dividerThickness;
    }
    // The rest goes to the last pane without regard to its maximum, and can shrink to 0.
    panes_.back().view->setFrame({{x, 0}, {std::max(0.0, width - x), height}});
}

void SplitViewController::addSplitViewItem(std::shared_ptr<SplitViewItem> item) {
    if (!item || !item->viewController()) {
        return;
    }
    auto split = splitView();
    if (!split) {
        return;
    }
    items_.push_back(item);
    split->addPane(item->viewController()->view(), item->minimumThickness, item->maximumThickness);
}

std::shared_ptr<SplitView> SplitViewController::splitView() {
    return std::dynamic_pointer_cast<SplitView>(view());
}

std::shared_ptr<View> SplitViewController::loadView() {
    return std::make_shared<SplitView>();
}

} // namespace platform::ui
