#pragma once

#include "platform/ui/Cursor.h"
#include "platform/ui/FrameInputHandler.h"
#include "platform/ui/Geometry.h"

#include <memory>

namespace platform::ui {
class View;
}

namespace viewer {

class IMouseEventHandler;
class IViewerManager;

// The frame view's input handler: passes each pointer and scroll event, with the view's two rectangles, to its
// mouse event handler; drops them once the view is gone. A move while a button is held is a drag: it goes out as a
// button event without a button. Keys reach the session through the window's key monitor, not here. Main thread
// only.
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

    void frameKeyEvent(platform::ui::FrameSurface &, const platform::ui::KeyEvent &) override {}
    void framePointerEvent(platform::ui::FrameSurface &surface, const platform::ui::PointerEvent &event) override;
    void frameScrollEvent(platform::ui::FrameSurface &surface, const platform::ui::ScrollEvent &event) override;

private:
    std::weak_ptr<platform::ui::View> parentRef_;
    std::shared_ptr<IMouseEventHandler> mouseEventHandler_;
    platform::ui::Point lastLocation_;
};

} // namespace viewer
