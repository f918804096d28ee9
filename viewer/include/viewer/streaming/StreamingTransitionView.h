#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform::ui {
class Box;
class ProgressIndicator;
class TextField;
} // namespace platform::ui

namespace viewer {

// The panel shown instead of the remote display while a session connects or a display is resized: a status text
// and a progress indicator on two boxes. Built by the layout "StreamingTransitionView"; the streaming view drives
// it. Main thread only.
class StreamingTransitionView final : public platform::ui::View {
public:
    using View::View;

    // The layout: 800 x 600, the four outlets connected, views named after them.
    [[nodiscard]] static std::shared_ptr<StreamingTransitionView> build();

    std::shared_ptr<platform::ui::Box> contentBox;
    std::shared_ptr<platform::ui::Box> transitionStatusBox;
    std::shared_ptr<platform::ui::ProgressIndicator> progressIndicator;
    std::shared_ptr<platform::ui::TextField> txtTransitionStatus;

    [[nodiscard]] bool isDisplayed() const { return !isHidden(); }
    // True: a clear content box and a faint status box; false: both in the control background colour.
    void setTransparentBackground(bool transparent);

    // The control background colour the boxes are filled with.
    static constexpr platform::ui::Color controlBackgroundColor{0.96, 0.96, 0.96, 1.0};
};

} // namespace viewer
