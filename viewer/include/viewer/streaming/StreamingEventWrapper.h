#pragma once

#include "platform/ui/Cursor.h"
#include "platform/ui/FrameInputHandler.h"
#include "platform/ui/Geometry.h"

#include <memory>

namespace platform::ui {
class TrackingArea;
class View;
} // namespace platform::ui

namespace viewer {

class IMouseEventHandler;
class IViewerManager;

// The frame view's input handler: passes each pointer and scroll event, with the view's two rectangles, to its
// mouse event handler; drops them once the view is gone. A move while a button is held is a drag: it goes out as a
// button event without a button; the side buttons go out as the middle one, as every other button does. Keys reach
// the session through the window's key monitor, not here. It keeps the view's tracking area, through which the
// pointer coming in makes the window key. Main thread only.
class StreamingEventWrapper final : public platform::ui::FrameInputHandler {
public:
    explicit StreamingEventWrapper(std::weak_ptr<platform::ui::View> parentRef) : parentRef_(std::move(parentRef)) {}

    // A new handler for |viewerManager| replaces the old one (with its throttle time and touchpad remainder).
    void setMouseEventHandler(const std::shared_ptr<IViewerManager> &viewerManager);
    void setMouseEventHandler(std::shared_ptr<IMouseEventHandler> handler) { mouseEventHandler_ = std::move(handler); }
    [[nodiscard]] const std::shared_ptr<IMouseEventHandler> &mouseEventHandler() const { return mouseEventHandler_; }

    platform::ui::Rect agentPerceivedWindowDimension;
    platform::ui::Rect localImageDimension;
    std::shared_ptr<const platform::ui::Cursor> cursor = platform::ui::Cursor::arrow();

    // The pointer came into the view: its window becomes the key window, and the view's cursor is set again.
    void mouseEntered(const platform::ui::MouseEvent &event);
    // A new tracking area over the view's bounds (entered and exited, moves, cursor updates, always active, in the
    // visible rectangle; the view hears of it) in place of the one before.
    void updateTrackingAreas();
    [[nodiscard]] const std::shared_ptr<const platform::ui::TrackingArea> &trackingArea() const {
        return trackingArea_;
    }

    void frameKeyEvent(platform::ui::FrameSurface &, const platform::ui::KeyEvent &) override {}
    void framePointerEvent(platform::ui::FrameSurface &surface, const platform::ui::PointerEvent &event) override;
    void frameScrollEvent(platform::ui::FrameSurface &surface, const platform::ui::ScrollEvent &event) override;

private:
    std::weak_ptr<platform::ui::View> parentRef_;
    std::shared_ptr<const platform::ui::TrackingArea> trackingArea_;
    std::shared_ptr<IMouseEventHandler> mouseEventHandler_;
    platform::ui::Point lastLocation_;
};

} // namespace viewer
