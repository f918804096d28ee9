#pragma once

#include "platform/ui/ScrollView.h"

namespace viewer {

// A clip view that keeps a document smaller than the visible area in its middle, with even margins, on each axis
// on its own; a document as large or larger keeps the platform's origin on that axis. Main thread only.
class CenteredClipView final : public platform::ui::ClipView {
public:
    using ClipView::ClipView;

    [[nodiscard]] platform::ui::Rect constrainBoundsRect(platform::ui::Rect proposed) const override;
};

} // namespace viewer
