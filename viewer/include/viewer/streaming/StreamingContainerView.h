#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform::ui {
class FrameSurface;
class ScrollView;
} // namespace platform::ui

namespace viewer {

// The view that carries a Mivo session's display in a streaming window: a scroll view with a centring clip view
// whose document, the outer view, holds the inner view, the frame surface the Mivo library maps a head onto. Built
// by the layout "StreamingContainerView"; the outlets are weak, the view hierarchy owns the views. Main thread only.
class StreamingContainerView final : public platform::ui::View {
public:
    using View::View;

    // The layout: 800 x 600, the three outlets connected, views named after them.
    [[nodiscard]] static std::shared_ptr<StreamingContainerView> build();

    [[nodiscard]] std::shared_ptr<platform::ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    [[nodiscard]] std::shared_ptr<platform::ui::FrameSurface> innerView() const { return innerView_.lock(); }
    [[nodiscard]] std::shared_ptr<platform::ui::View> outerView() const { return outerView_.lock(); }
    void setScrollView(const std::shared_ptr<platform::ui::ScrollView> &view) { scrollView_ = view; }
    void setInnerView(const std::shared_ptr<platform::ui::FrameSurface> &view) { innerView_ = view; }
    void setOuterView(const std::shared_ptr<platform::ui::View> &view) { outerView_ = view; }

private:
    std::weak_ptr<platform::ui::ScrollView> scrollView_;
    std::weak_ptr<platform::ui::FrameSurface> innerView_;
    std::weak_ptr<platform::ui::View> outerView_;
};

} // namespace viewer
