/*
 * Lines up its visible subviews in a row or column, keeping their order and stretching them across
 * the other axis. The setters and frame changes of subviews lead to layout(), which computes the
 * positions afresh from the current lengths and insets.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

namespace platform::ui {

void StackView::setOrientation(Orientation orientation) {
    orientation_ = orientation;
    layout();
}

void StackView::setDistribution(Distribution distribution) {
    distribution_ = distribution;
    layout();
}

void StackView::setSpacing(double spacing) {
    spacing_ = spacing;
    layout();
}

void StackView::setEdgeInsets(EdgeInsets insets) {
    edgeInsets_ = insets;
    layout();
}

void StackView::subviewFrameDidChange(View &) {
    // A view that changed its own length moves the ones after it.
    layout();
}

void StackView::layout() {
    // Setting a child's frame below reports back through subviewFrameDidChange, which would start
    // this method again without the guard.
    if (layingOut_) {
        return;
    }
    layingOut_ = true;
    const bool vertical = orientation_ == Orientation::vertical;
    const auto lengthOf = [vertical](const View &v) { return vertical ? v.frame().size.height : v.frame().size.width; };
    double equal = 0;
    for (const auto &view : subviews()) {
        if (!view->isHidden()) {
            // fillEqually gives each view the longest visible length, not a share of the stack:
            // 20, 30 and 50 all become 50.
            equal = std::max(equal, lengthOf(*view));
        }
    }
    const Size size = frame().size;
    const double across = std::max(
        0.0,
        vertical ? size.width - edgeInsets_.left - edgeInsets_.right
                 : size.height - edgeInsets_.top - edgeInsets_.bottom);
    // y grows upwards: a column starts below the top inset.
    double at = vertical ? size.height - edgeInsets_.top : edgeInsets_.left;
    // The copy keeps the loop valid if a frame change alters the subviews.
    for (const auto &view : std::vector<std::shared_ptr<View>>(subviews())) {
        if (view->isHidden()) {
            continue;
        }
        const double length = distribution_ == Distribution::fillEqually ? equal : lengthOf(*view);
        if (vertical) {
            // With height 200, top inset 10, spacing 5 and views 30 high, y is 160 and then 125.
            view->setFrame({{edgeInsets_.left, at - length}, {across, length}});
            at -= length + spacing_;
        } else {
            view->setFrame({{at, edgeInsets_.bottom}, {length, across}});
            at += length + spacing_;
        }
    }
    layingOut_ = false;
}

} // namespace platform::ui
