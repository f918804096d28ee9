/*
 * Centres a document that is smaller than the clip view, separately on each axis.
 */
#include "viewer/streaming/CenteredClipView.h"

namespace viewer {

platform::ui::Rect CenteredClipView::constrainBoundsRect(platform::ui::Rect proposed) const {
    auto r = ClipView::constrainBoundsRect(proposed);
    const auto &document = documentView();
    if (!document) {
        return r;
    }
    const auto size = document->frame().size;
    // A document 600 wide in a clip 800 wide gets x = -100, leaving 100 free on either side. A
    // larger document keeps the base class's scroll limits.
    if (size.width < r.size.width) {
        r.origin.x = (size.width - r.size.width) * 0.5;
    }
    if (size.height < r.size.height) {
        r.origin.y = (size.height - r.size.height) * 0.5;
    }
    return r;
}

} // namespace viewer
