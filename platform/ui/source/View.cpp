/*
 * Implements the view tree: geometry, visibility, event routing and change reporting. Parents own
 * their children through shared pointers, while children point back with plain pointers that must
 * be cleared when either side goes. Mouse button and plain key events climb towards the root
 * unless overridden, whereas hit testing and key equivalents go down into the subviews. Property
 * changes go to the window found at the root, or to a host set on the root when there is no
 * window.
 */
#include "platform/ui/View.h"

#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform::ui {

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    // Children held elsewhere survive their parent, so their back pointers are cleared.
    for (auto &child : subviews_) {
        child->superview_ = nullptr;
    }
}

void View::setFrame(Rect frame) {
    // Stopping on an equal frame also ends the exchange when a parent and child keep setting each
    // other's frames to settled values.
    if (frame == frame_) {
        return;
    }
    Size old = frame_.size;
    frame_ = frame;
    // Children that follow their parent's size keep their margins.
    double dw = frame.size.width - old.width;
    double dh = frame.size.height - old.height;
    if (dw != 0 || dh != 0) {
        // When the parent grows by 40, a child with flexible width grows by 40, one with both x
        // margins flexible moves by 20, and one with just the minimum margin moves by 40. Flexible
        // width takes precedence over the margins. Height and y follow the same pattern.
        for (auto &child : subviews_) {
            unsigned mask = child->autoresizingMask_;
            if (mask == autoresizeNone) {
                continue;
            }
            Rect f = child->frame_;
            if ((mask & autoresizeWidth) != 0) {
                f.size.width += dw;
            } else if ((mask & autoresizeMinXMargin) != 0 && (mask & autoresizeMaxXMargin) != 0) {
                f.origin.x += dw / 2;
            } else if ((mask & autoresizeMinXMargin) != 0) {
                f.origin.x += dw;
            }
            if ((mask & autoresizeHeight) != 0) {
                f.size.height += dh;
            } else if ((mask & autoresizeMinYMargin) != 0 && (mask & autoresizeMaxYMargin) != 0) {
                f.origin.y += dh / 2;
            } else if ((mask & autoresizeMinYMargin) != 0) {
                f.origin.y += dh;
            }
            child->setFrame(f);
        }
    }
    // Runs after the children are resized, so a subclass that places them itself has the last
    // word. The parent is told at the end, when this view's frame and children are up to date.
    frameDidChange();
    changed(Property::frame);
    if (superview_ != nullptr) {
        superview_->subviewFrameDidChange(*this);
    }
}

void View::setHidden(bool hidden) {
    if (hidden_ != hidden) {
        hidden_ = hidden;
        changed(Property::hidden);
        if (superview_ != nullptr) {
            // Lets the parent arrange its subviews again, as a container may leave hidden ones
            // out.
            superview_->subviewsDidChange();
        }
    }
}

void View::takeKeyboardFocus() {
    // A count rather than a flag, so a repeated request is still a visible change.
    ++keyboardFocusRequests_;
    changed(Property::keyboardFocus);
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View *v = this; v != nullptr; v = v->superview_) {
        if (v->hidden_) {
            return true;
        }
    }
    return false;
}

void View::setAlphaValue(double alpha) {
    if (alpha_ != alpha) {
        alpha_ = alpha;
        changed(Property::alpha);
    }
}

void View::setBorder(double width, std::optional<Color> color) {
    if (width != borderWidth_ || color != borderColor_) {
        borderWidth_ = width;
        borderColor_ = color;
        changed(Property::border);
    }
}

void View::setBackgroundColor(std::optional<Color> color) {
    backgroundColor_ = color;
    changed(Property::backgroundColor);
}

void View::setAccessibilityLabel(std::string label) {
    if (label != accessibilityLabel_) {
        accessibilityLabel_ = std::move(label);
        changed(Property::accessibilityLabel);
    }
}

void View::setToolTip(std::string toolTip) {
    if (toolTip_ == toolTip) {
        return;
    }
    toolTip_ = std::move(toolTip);
    changed(Property::toolTip);
}

void View::addSubview(std::shared_ptr<View> view) {
    if (!view || view.get() == this) {
        return;
    }
    // Leaves the old parent first, so a view is in one subview list at a time. Adding it again to
    // the same parent moves it to the end, where hit testing looks first.
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(std::move(view));
    changed(Property::subviews);
    subviewsDidChange();
}

void View::removeFromSuperview() {
    View *parent = superview_;
    if (parent == nullptr) {
        return;
    }
    auto self = shared_from_this(); // keeps this alive until the parent has let go
    // Cleared before the parent's callbacks run, so they see the view as already detached.
    superview_ = nullptr;
    std::erase_if(parent->subviews_, [this](const auto &v) { return v.get() == this; });
    parent->changed(Property::subviews);
    parent->subviewsDidChange();
}

Window *View::window() const {
    const View *v = this;
    while (v->superview_ != nullptr) {
        v = v->superview_;
    }
    // The window pointer is read from the root, so a detached tree yields null.
    return v->contentWindow_;
}

std::shared_ptr<View> View::findView(std::string_view identifier) {
    // Searches depth first, starting with this view, so among duplicates the earliest in the tree
    // wins. Returning itself requires that the view is held by a shared pointer.
    if (identifier_ == identifier) {
        return shared_from_this();
    }
    for (auto &child : subviews_) {
        if (auto found = child->findView(identifier)) {
            return found;
        }
    }
    return nullptr;
}

View *View::hitTest(Point point) {
    if (hidden_ || !frame_.contains(point)) {
        return nullptr;
    }
    // The point arrives in the parent's coordinates and is made local for the children: with the
    // frame at (10, 20), (15, 25) becomes (5, 5).
    Point local{point.x - frame_.origin.x, point.y - frame_.origin.y};
    // Goes backwards because later subviews lie in front. A child outside this view's frame can't
    // be hit.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        if (View *hit = (*it)->hitTest(local)) {
            return hit;
        }
    }
    return this;
}

void View::mouseDown(const MouseEvent &event) {
    if (superview_ != nullptr) {
        superview_->mouseDown(event);
    }
}

void View::mouseUp(const MouseEvent &event) {
    if (superview_ != nullptr) {
        superview_->mouseUp(event);
    }
}

// Entering and leaving don't climb to the superview as button events do.
void View::mouseEntered(const MouseEvent &) {}
void View::mouseExited(const MouseEvent &) {}

void View::addTrackingArea(std::shared_ptr<const TrackingArea> area) {
    trackingAreas_.push_back(std::move(area));
    changed(Property::trackingAreas);
}

void View::removeTrackingArea(const std::shared_ptr<const TrackingArea> &area) {
    std::erase(trackingAreas_, area);
}

void View::pointerEntered() {
    // A handler may drop the last reference to this view. Locking the weak pointer gives null
    // rather than throwing when no shared pointer owns it.
    auto keepAlive = weak_from_this().lock();
    // A copy: an owner may add or remove areas while it hears of one.
    for (auto area : std::vector(trackingAreas_)) {
        MouseEvent event;
        event.type = MouseEvent::Type::mouseEntered;
        event.trackingArea = area;
        // An area without a living owner reports to the view itself.
        if (auto owner = area->owner()) {
            owner->mouseEntered(event);
        } else {
            mouseEntered(event);
        }
    }
}

void View::pointerExited() {
    auto keepAlive = weak_from_this().lock();
    for (auto area : std::vector(trackingAreas_)) {
        MouseEvent event;
        event.type = MouseEvent::Type::mouseExited;
        event.trackingArea = area;
        if (auto owner = area->owner()) {
            owner->mouseExited(event);
        } else {
            mouseExited(event);
        }
    }
}

void View::keyDown(const KeyEvent &event) {
    if (superview_ != nullptr) {
        superview_->keyDown(event);
    }
}

bool View::performKeyEquivalent(const KeyEvent &event) {
    auto keepAlive = weak_from_this().lock();
    // A copy: a view that takes the key may change the tree.
    for (const auto &subview : std::vector(subviews_)) {
        // Goes down the tree and stops at the first view that takes the key. A hidden subview is
        // skipped together with all beneath it.
        if (!subview->isHidden() && subview->performKeyEquivalent(event)) {
            return true;
        }
    }
    return false;
}

bool View::tryToPerform(std::string_view, View *) {
    return false;
}

void View::changed(Property property) {
    if (Window *w = window()) {
        // The view that changed is passed on, not the root, so the receiver knows where the change
        // happened.
        w->viewChanged(*this, property);
        return;
    }
    const View *root = this;
    while (root->superview_ != nullptr) {
        root = root->superview_;
    }
    // With neither a window nor a host on the root, the change goes unreported; the new value is
    // still stored in the view.
    if (root->changeHost_ != nullptr) {
        root->changeHost_->hostedViewChanged(*this, property);
    }
}

} // namespace platform::ui
