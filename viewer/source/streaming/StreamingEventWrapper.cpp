/*
 * Translates pointer and scroll events on the streaming view into calls on a mouse event handler,
 * passing the agent and local rectangles along with the position. It refers to the view weakly and
 * drops pointer and scroll input when the view is gone or no handler has been set. It also renews
 * the view's tracking area and makes the window key when the mouse enters.
 */
#include "viewer/streaming/StreamingEventWrapper.h"

#include "viewer/MouseEventHandler.h"

#include "platform/ui/Application.h"
#include "platform/ui/PointerEvent.h"
#include "platform/ui/ScrollEvent.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace viewer {

// Each call replaces the handler with a new one bound to the given manager.
void StreamingEventWrapper::setMouseEventHandler(const std::shared_ptr<IViewerManager> &viewerManager) {
    mouseEventHandler_ = std::make_shared<MouseEventHandler>(viewerManager);
}

void StreamingEventWrapper::framePointerEvent(platform::ui::FrameSurface &, const platform::ui::PointerEvent &event) {
    using Type = platform::ui::PointerEvent::Type;
    using Button = platform::ui::PointerEvent::Button;
    if (parentRef_.expired() || !mouseEventHandler_) {
        return;
    }
    // Kept for frameScrollEvent, which sends this position with the scroll. It is stored before
    // the branch, so moves and button events both update it.
    lastLocation_ = event.location;
    const auto &agent = agentPerceivedWindowDimension;
    const auto &local = localImageDimension;
    if (event.type == Type::moved) {
        // A move with a button held is a drag: it goes out as a button event with None and false,
        // meaning that no button changed. Only a free move is sent as a mouse move.
        if (platform::ui::Application::shared().pressedMouseButtons() != 0) {
            mouseEventHandler_->sendMouseButtonEvent(
                event, protocols::MouseButtonChanged::None, false, agent, local, event.location);
        } else {
            mouseEventHandler_->sendMouseMoveEvent(event, agent, local, event.location);
        }
        return;
    }
    protocols::MouseButtonChanged button = protocols::MouseButtonChanged::Middle;
    switch (event.button) {
        case Button::left:
            button = protocols::MouseButtonChanged::Left;
            break;
        case Button::right:
            button = protocols::MouseButtonChanged::Right;
            break;
        // Back and forward have no value of their own here and are sent as the middle button.
        case Button::middle:
        case Button::back:
        case Button::forward:
            button = protocols::MouseButtonChanged::Middle;
            break;
    }
    // Since moves have returned above, an event that is not buttonDown is reported as a release.
    mouseEventHandler_->sendMouseButtonEvent(
        event, button, event.type == Type::buttonDown, agent, local, event.location);
}

void StreamingEventWrapper::frameScrollEvent(platform::ui::FrameSurface &, const platform::ui::ScrollEvent &event) {
    if (parentRef_.expired() || !mouseEventHandler_) {
        return;
    }
    mouseEventHandler_->sendScrollWheelEvent(event, agentPerceivedWindowDimension, localImageDimension, lastLocation_);
}

void StreamingEventWrapper::mouseEntered(const platform::ui::MouseEvent &) {
    auto view = parentRef_.lock();
    auto *window = view ? view->window() : nullptr;
    if (window == nullptr) {
        return;
    }
    window->makeKeyWindow();
    window->invalidateCursorRectsForView(*view);
}

void StreamingEventWrapper::updateTrackingAreas() {
    auto view = parentRef_.lock();
    if (!view) {
        return;
    }
    // The old area is removed first, because this runs on each frame change and the areas would
    // otherwise pile up on the view.
    if (trackingArea_) {
        view->removeTrackingArea(trackingArea_);
    }
    constexpr unsigned options = platform::ui::trackingMouseEnteredAndExited | platform::ui::trackingMouseMoved |
                                 platform::ui::trackingCursorUpdate | platform::ui::trackingActiveAlways |
                                 platform::ui::trackingInVisibleRect;
    // Pins the combined value of the flags, so a changed flag constant stops the build instead of
    // silently altering the tracking.
    static_assert(options == 0x287);
    trackingArea_ = std::make_shared<platform::ui::TrackingArea>(
        options, std::weak_ptr<platform::ui::TrackingAreaOwner>(), platform::ui::TrackingArea::UserInfo{});
    view->addTrackingArea(trackingArea_);
}

} // namespace viewer
