/*
 * Shows a document view through a clip view whose bounds origin is the scroll position. Scroll
 * requests pass through a clamp that keeps the visible rectangle on the document, and a move is
 * announced when the clamped origin differs from the current one. The scroll view keeps its clip
 * view filling its frame and hands the document over when the clip view is replaced.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform::ui {

void ClipView::setDocumentView(std::shared_ptr<View> view) {
    if (documentView_) {
        documentView_->removeFromSuperview();
    }
    documentView_ = std::move(view);
    if (documentView_) {
        addSubview(documentView_);
    }
    scrollToPoint(documentView_ ? documentView_->frame().origin : Point{});
}

void ClipView::scrollToPoint(Point origin) {
    const Rect constrained = constrainBoundsRect({origin, frame().size});
    if (!(constrained.origin == boundsOrigin_)) {
        boundsOrigin_ = constrained.origin;
        changed(Property::boundsOrigin);
    }
}

void ClipView::reflectDocument() {
    // Clamps the current position again, for a document that has changed size: at x 200 in a clip
    // 100 wide, a document shrunk to 150 brings x back to 50.
    scrollToPoint(boundsOrigin_);
}

Rect ClipView::constrainBoundsRect(Rect proposed) const {
    if (!documentView_) {
        return proposed;
    }
    const Size document = documentView_->frame().size;
    // The inner max keeps the upper limit from dropping below 0, as std::clamp needs ordered
    // limits. A document smaller than the clip is thus pinned at 0.
    proposed.origin.x = std::clamp(proposed.origin.x, 0.0, std::max(0.0, document.width - proposed.size.width));
    proposed.origin.y = std::clamp(proposed.origin.y, 0.0, std::max(0.0, document.height - proposed.size.height));
    return proposed;
}

ScrollView::ScrollView(Rect frame) : View(frame), clipView_(std::make_shared<ClipView>(Rect{{0, 0}, frame.size})) {
    clipView_->setAutoresizingMask(autoresizeWidth | autoresizeHeight);
    addSubview(clipView_);
}

void ScrollView::setContentView(std::shared_ptr<ClipView> clipView) {
    // This reference keeps the document alive while it belongs to neither clip view.
    auto document = clipView_->documentView();
    clipView_->setDocumentView(nullptr);
    clipView_->removeFromSuperview();
    clipView_ = std::move(clipView);
    clipView_->setFrame({{0, 0}, frame().size});
    clipView_->setAutoresizingMask(autoresizeWidth | autoresizeHeight);
    addSubview(clipView_);
    clipView_->setDocumentView(std::move(document));
}

void ScrollView::frameDidChange() {
    clipView_->setFrame({{0, 0}, frame().size});
}

void ScrollView::setHasHorizontalScroller(bool has) {
    if (hasHorizontalScroller_ != has) {
        hasHorizontalScroller_ = has;
        changed(Property::scrollers);
    }
}

void ScrollView::setHasVerticalScroller(bool has) {
    if (hasVerticalScroller_ != has) {
        hasVerticalScroller_ = has;
        changed(Property::scrollers);
    }
}

void ScrollView::setAutohidesScrollers(bool autohides) {
    if (autohidesScrollers_ != autohides) {
        autohidesScrollers_ = autohides;
        changed(Property::scrollers);
    }
}

} // namespace platform::ui
