#pragma once

#include "protocols/MouseButtonChanged.h"
#include "protocols/MouseButtonPressedState.h"

#include "platform/ui/Geometry.h"

namespace protocols {

class ProtocolMouseEventAdapter {
public:
    virtual ~ProtocolMouseEventAdapter() = default;

    // Whether a Control-click is sent as a right click (the adapter asks its keyboard-shortcut delegate).
    [[nodiscard]] virtual bool isControlClickAsRightClickEnabled() const = 0;
    // A button or wheel event and a move, at x and y relative to the view's frame (in the remote side's
    // coordinates); an event in a frame without width or height is dropped.
    virtual void sendMouseButtonEvent(
        const platform::ui::Rect &frame,
        int x,
        int y,
        const MouseButtonPressedState &state,
        MouseButtonChanged buttonChanged) = 0;
    virtual void sendMouseMoveEvent(
        const platform::ui::Rect &frame,
        int x,
        int y,
        const MouseButtonPressedState &state,
        MouseButtonChanged buttonChanged) = 0;
};

} // namespace protocols
