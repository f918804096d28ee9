#pragma once

#include "platform/core/Size.h"

#include <memory>
#include <vector>

namespace viewer {

class IStreamingWindowController;

// What a streaming window reports to the viewer; each call names the reporting window. Main thread.
class StreamingWindowDelegate {
public:
    virtual ~StreamingWindowDelegate() = default;
    // The window's content size changed, or it moved to another screen. Throws ViewerError.
    virtual void
    onWindowChangeResolution(const std::shared_ptr<IStreamingWindowController> &window, platform::core::Size to) = 0;
    virtual void onWindowEnteredFullscreen(const std::shared_ptr<IStreamingWindowController> &window) = 0;
    virtual void onWindowExitFullscreen(const std::shared_ptr<IStreamingWindowController> &window) = 0;
    // The window closes; the answer lists the windows the caller closes with it.
    [[nodiscard]] virtual std::vector<std::shared_ptr<IStreamingWindowController>>
    onWindowClosing(const std::shared_ptr<IStreamingWindowController> &window) = 0;
    [[nodiscard]] virtual bool onWindowShouldClose(const std::shared_ptr<IStreamingWindowController> &window) = 0;
};

} // namespace viewer
