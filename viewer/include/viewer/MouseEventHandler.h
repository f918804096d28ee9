#pragma once

#include "viewer/UiThrottler.h"

#include "protocols/MouseButtonChanged.h"

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>

namespace platform::ui {
struct PointerEvent;
struct ScrollEvent;
} // namespace platform::ui

namespace viewer {

class IViewerManager;

// What the streaming view hands every mouse event to, with the remote side's rectangle, the local image's and the
// position in the view's coordinates (y up). Main thread only.
class IMouseEventHandler {
public:
    virtual ~IMouseEventHandler() = default;
    virtual void sendMouseButtonEvent(
        const platform::ui::PointerEvent &event,
        protocols::MouseButtonChanged button,
        bool isDown,
        const platform::ui::Rect &agentPerceivedWindowDimension,
        const platform::ui::Rect &localImageDimension,
        platform::ui::Point location) = 0;
    virtual void sendMouseMoveEvent(
        const platform::ui::PointerEvent &event,
        const platform::ui::Rect &agentPerceivedWindowDimension,
        const platform::ui::Rect &localImageDimension,
        platform::ui::Point location) = 0;
    virtual void sendScrollWheelEvent(
        const platform::ui::ScrollEvent &event,
        const platform::ui::Rect &agentPerceivedWindowDimension,
        const platform::ui::Rect &localImageDimension,
        platform::ui::Point location) = 0;
};

// Scales positions from the local image to the remote side's size, builds the button state from the buttons held
// now, sends at most one move per 4 ms, and turns wheel notches and touchpad points into wheel steps of 40 and
// fine deltas, for the protocol adapter the viewer manager has at each event (none: the event is dropped). A
// position or delta that is not finite, or whose scaled value does not fit the adapter's integers, is dropped.
// Main thread only.
class MouseEventHandler final : public IMouseEventHandler {
public:
    static constexpr std::int64_t MOUSE_WHEEL_DELTA_THRESHOULD = 40;

    explicit MouseEventHandler(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const platform::async::Clock &clock = platform::async::Clock::system());

    void sendMouseButtonEvent(
        const platform::ui::PointerEvent &event,
        protocols::MouseButtonChanged button,
        bool isDown,
        const platform::ui::Rect &agentPerceivedWindowDimension,
        const platform::ui::Rect &localImageDimension,
        platform::ui::Point location) override;
    void sendMouseMoveEvent(
        const platform::ui::PointerEvent &event,
        const platform::ui::Rect &agentPerceivedWindowDimension,
        const platform::ui::Rect &localImageDimension,
        platform::ui::Point location) override;
    void sendScrollWheelEvent(
        const platform::ui::ScrollEvent &event,
        const platform::ui::Rect &agentPerceivedWindowDimension,
        const platform::ui::Rect &localImageDimension,
        platform::ui::Point location) override;

    [[nodiscard]] std::int64_t accumulateDeltaY() const { return accumulateDeltaY_; }

private:
    std::weak_ptr<IViewerManager> viewerManager_;
    std::int64_t accumulateDeltaY_ = 0;
    UiThrottler throttler_;
};

} // namespace viewer
