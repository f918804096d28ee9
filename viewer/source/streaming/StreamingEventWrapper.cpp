#include "viewer/streaming/StreamingEventWrapper.h"

#include "viewer/MouseEventHandler.h"

#include "platform/ui/Application.h"
#include "platform/ui/PointerEvent.h"
#include "platform/ui/ScrollEvent.h"

namespace viewer {

void StreamingEventWrapper::setMouseEventHandler(const std::shared_ptr<IViewerManager> &viewerManager) {
    mouseEventHandler_ = std::make_shared<MouseEventHandler>(viewerManager);
}

void StreamingEventWrapper::framePointerEvent(platform::ui::FrameSurface &, const platform::ui::PointerEvent &event) {
    using Type = platform::ui::PointerEvent::Type;
    using Button = platform::ui::PointerEvent::Button;
    if (parentRef_.expired() || !mouseEventHandler_) {
        return;
    }
    lastLocation_ = event.location;
    const auto &agent = agentPerceivedWindowDimension;
    const auto &local = localImageDimension;
    if (event.type == Type::moved) {
        if (platform::ui::Application::shared().pressedMouseButtons() != 0) {
            mouseEventHandler_->sendMouseButtonEvent(
                event, protocols::MouseButtonChanged::None, false, agent, local, event.location);
        } else {
            mouseEventHandler_->sendMouseMoveEvent(event, agent, local, event.location);
        }
        return;
    }
    protocols::MouseButtonChanged button;
    switch (event.button) {
        case Button::left:
            button = protocols::MouseButtonChanged::Left;
            break;
        case Button::right:
            button = protocols::MouseButtonChanged::Right;
            break;
        case Button::middle:
            button = protocols::MouseButtonChanged::Middle;
            break;
        default:
            return; // the side buttons have no counterpart here
    }
    mouseEventHandler_->sendMouseButtonEvent(
        event, button, event.type == Type::buttonDown, agent, local, event.location);
}

void StreamingEventWrapper::frameScrollEvent(platform::ui::FrameSurface &, const platform::ui::ScrollEvent &event) {
    if (parentRef_.expired() || !mouseEventHandler_) {
        return;
    }
    mouseEventHandler_->sendScrollWheelEvent(event, agentPerceivedWindowDimension, localImageDimension, lastLocation_);
}

} // namespace viewer
