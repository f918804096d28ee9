/*
 * Provides a row of toggle buttons that act as one choice, and a stack of views of which the
 * selected one is shown. A segment button's action leads to the user path, which updates the
 * selection and then sends the control's own action. The tab view switches by hiding and showing
 * its items, which all fill its bounds.
 */
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TabView.h"

namespace platform::ui {

namespace {
// The fill of the selected segment and of the others.
const Color kSelectedFill{0.16, 0.45, 0.85, 1};
} // namespace

SegmentedControl::SegmentedControl(Rect frame, std::vector<std::string> labels) : Control(frame) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto button = std::make_shared<Button>(Rect{}, Button::Type::toggle);
        button->setTitle(labels[i]);
        button->setIdentifier("segment" + std::to_string(i));
        int index = static_cast<int>(i);
        // The index is captured by value, so each button reports its own place. The control is
        // captured as a plain pointer and must outlive any click.
        button->setAction([this, index](Control &) { userSelectSegment(index); });
        segments_.push_back(button);
        addSubview(button);
    }
    layoutSegments();
}

const std::string &SegmentedControl::labelForSegment(int segment) const {
    // An index out of range makes at() throw std::out_of_range.
    return segments_.at(segment)->title();
}

void SegmentedControl::setLabel(const std::string &label, int segment) {
    segments_.at(segment)->setTitle(label);
}

void SegmentedControl::layoutSegments() {
    if (segments_.empty()) {
        return;
    }
    // A width of 300 with three segments gives frames at x 0, 100 and 200. The early return avoids
    // dividing by zero.
    double width = frame().size.width / static_cast<double>(segments_.size());
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        segments_[i]->setFrame({{width * static_cast<double>(i), 0}, {width, frame().size.height}});
    }
}

void SegmentedControl::setSelectedSegment(int segment) {
    // An index out of range becomes -1, which switches every segment off.
    selected_ = segment >= 0 && segment < segmentCount() ? segment : -1;
    for (int i = 0; i < segmentCount(); ++i) {
        segments_[i]->setState(i == selected_ ? ControlState::on : ControlState::off);
        segments_[i]->setBezelColor(i == selected_ ? std::optional<Color>(kSelectedFill) : std::nullopt);
    }
    changed(Property::selectedSegment);
}

void SegmentedControl::userSelectSegment(int segment) {
    if (!isEnabled() || segment < 0 || segment >= segmentCount()) {
        return;
    }
    // Selecting comes first, so the action's receiver reads the new segment.
    setSelectedSegment(segment);
    sendAction();
}

void SegmentedControl::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    for (auto &button : segments_) {
        button->setEnabled(enabled);
    }
}

void TabView::addTabViewItem(std::string label, std::shared_ptr<View> view) {
    view->setFrame(bounds());
    view->setAutoresizingMask(autoresizeWidth | autoresizeHeight);
    // Tested before the item is stored, so the first view added stays visible and later ones start
    // hidden.
    view->setHidden(!items_.empty());
    addSubview(view);
    items_.push_back({std::move(label), std::move(view)});
    if (selected_ < 0) {
        selected_ = 0;
    }
}

void TabView::selectTabViewItem(int index) {
    if (index < 0 || index >= numberOfTabViewItems()) {
        return;
    }
    selected_ = index;
    for (int i = 0; i < numberOfTabViewItems(); ++i) {
        items_[i].view->setHidden(i != index);
    }
}

} // namespace platform::ui
