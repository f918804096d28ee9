#include "viewer/streaming/StreamingContainerView.h"

#include "viewer/streaming/CenteredClipView.h"

#include "platform/ui/FrameSurface.h"
#include "platform/ui/ScrollView.h"

namespace viewer {

std::shared_ptr<StreamingContainerView> StreamingContainerView::build() {
    using namespace platform::ui;
    const Rect bounds{{0, 0}, {800, 600}};
    auto view = std::make_shared<StreamingContainerView>(bounds);
    view->setIdentifier("StreamingContainerView");
    view->setAutoresizingMask(autoresizeWidth | autoresizeHeight);

    auto scroll = std::make_shared<ScrollView>(bounds);
    scroll->setIdentifier("scrollView");
    scroll->setAutoresizingMask(autoresizeWidth | autoresizeHeight);
    scroll->setBackgroundColor(Color{0, 0, 0, 1});
    // A remote display larger than the window (a fixed resolution) is scrolled through with the bars.
    scroll->setHasHorizontalScroller(true);
    scroll->setHasVerticalScroller(true);
    scroll->setContentView(std::make_shared<CenteredClipView>(bounds));
    view->addSubview(scroll);

    auto outer = std::make_shared<View>(bounds);
    outer->setIdentifier("outerView");
    auto inner = std::make_shared<FrameSurface>(bounds);
    inner->setIdentifier("innerView");
    // The remote head fills the outer view: a fixed resolution sizes only the outer one.
    inner->setAutoresizingMask(autoresizeWidth | autoresizeHeight);
    outer->addSubview(inner);
    scroll->setDocumentView(outer);

    view->setScrollView(scroll);
    view->setOuterView(outer);
    view->setInnerView(inner);
    return view;
}

} // namespace viewer
