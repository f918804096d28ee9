#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/PointerEvent.h"
#include "platform/ui/ScrollEvent.h"

namespace platform::ui {

class FrameSurface;

// Where a frame surface sends the user's input (the remote-display library, for the head the surface shows). Called
// on the main thread.
class FrameInputHandler {
public:
    virtual ~FrameInputHandler() = default;

    virtual void frameKeyEvent(FrameSurface &surface, const KeyEvent &event) = 0;
    virtual void framePointerEvent(FrameSurface &surface, const PointerEvent &event) = 0;
    virtual void frameScrollEvent(FrameSurface &surface, const ScrollEvent &event) = 0;
};

} // namespace platform::ui
