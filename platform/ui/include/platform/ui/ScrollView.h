#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform::ui {

// The visible part of a document view: its bounds origin is the point of the document shown at its lower-left
// corner. Every change of the origin or of the sizes goes through constrainBoundsRect(), which keeps the visible
// area inside the document unless a subclass decides otherwise. Main thread only.
class ClipView : public View {
public:
    using View::View;

    [[nodiscard]] const std::shared_ptr<View> &documentView() const { return documentView_; }
    // Makes |view| the one subview and scrolls to its origin.
    void setDocumentView(std::shared_ptr<View> view);

    [[nodiscard]] Point boundsOrigin() const { return boundsOrigin_; }
    // Scrolls to |origin|, as constrained.
    void scrollToPoint(Point origin);
    // Applies the constraint again (after the document changed size).
    void reflectDocument();

    // The platform's constraint: on each axis the origin stays within 0 and the document's size less the visible
    // size (0 when the document is the smaller). The size is never changed.
    [[nodiscard]] virtual Rect constrainBoundsRect(Rect proposed) const;

    [[nodiscard]] std::string_view kind() const override { return "ClipView"; }

protected:
    void frameDidChange() override { reflectDocument(); }
    void subviewFrameDidChange(View &subview) override {
        if (&subview == documentView_.get()) {
            reflectDocument();
        }
    }

private:
    std::shared_ptr<View> documentView_;
    Point boundsOrigin_;
};

// A view that shows a document through its clip view, which fills it. Main thread only.
class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});

    [[nodiscard]] const std::shared_ptr<ClipView> &contentView() const { return clipView_; }
    // Replaces the clip view (a subclass of ClipView chosen by a layout), keeping the document.
    void setContentView(std::shared_ptr<ClipView> clipView);
    [[nodiscard]] std::shared_ptr<View> documentView() const { return clipView_->documentView(); }
    void setDocumentView(std::shared_ptr<View> view) { clipView_->setDocumentView(std::move(view)); }

    // Whether a scroll bar shows for each axis, over the visible area's edge (which keeps its size); with
    // autohidesScrollers (the default) only while the document is larger than the visible area on that axis.
    // Without either (the default) the view scrolls all the same, by the model or the toolkit's own indicators.
    [[nodiscard]] bool hasHorizontalScroller() const { return hasHorizontalScroller_; }
    void setHasHorizontalScroller(bool has);
    [[nodiscard]] bool hasVerticalScroller() const { return hasVerticalScroller_; }
    void setHasVerticalScroller(bool has);
    [[nodiscard]] bool autohidesScrollers() const { return autohidesScrollers_; }
    void setAutohidesScrollers(bool autohides);

    [[nodiscard]] std::string_view kind() const override { return "ScrollView"; }

protected:
    void frameDidChange() override;

private:
    std::shared_ptr<ClipView> clipView_;
    bool hasHorizontalScroller_ = false;
    bool hasVerticalScroller_ = false;
    bool autohidesScrollers_ = true;
};

} // namespace platform::ui
