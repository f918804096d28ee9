#pragma once

#include "protocols/DisplayHead.h"

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace platform::ui {
class View;
}

namespace protocols {

// A streaming window as the adapters see it: the view that shows one remote head, the heads the viewer asked for
// and assigned, and the pixel buffer PCoIP draws into. Main thread only. The PCoIP adapter's requestedDisplayHead,
// getDisplayBuffer(), refreshDisplay() and setupDisplay(x, y, width, height) are getRequestedDisplayHead(),
// getDisplayBufferPointer(), redrawStreamingView() and setDisplayBufferFrame(rect) here.
class ProtocolStreamingWindow {
public:
    virtual ~ProtocolStreamingWindow() = default;

    // The view that shows the remote display; null when there is none.
    [[nodiscard]] virtual std::shared_ptr<platform::ui::View> getStreamingView() const = 0;
    [[nodiscard]] virtual std::string getScreenName() const = 0;
    [[nodiscard]] virtual platform::ui::Point getScreenOrigin() const = 0;
    [[nodiscard]] virtual std::shared_ptr<DisplayHead> getRequestedDisplayHead() const = 0;
    virtual void setRequestedDisplayHead(std::shared_ptr<DisplayHead> head) = 0;
    // The head the viewer assigned to the window from a received layout; null before one.
    [[nodiscard]] virtual std::shared_ptr<DisplayHead> getReceivedDisplayHead() const = 0;
    virtual void setReceivedDisplayHead(std::shared_ptr<DisplayHead> head) = 0;
    // The address of the window's pixel buffer; null when there is none.
    [[nodiscard]] virtual void *getDisplayBufferPointer() const = 0;
    virtual void redrawStreamingView() = 0;
    virtual void setDisplayBufferFrame(const platform::ui::Rect &frame) = 0;
};

} // namespace protocols
