#pragma once

#include <memory>

namespace protocols {
class ProtocolAdapter;
}

namespace viewer {

class IViewerManager;

// The window with the session's figures. Main thread.
class IStreamingPerformanceWindowController {
public:
    virtual ~IStreamingPerformanceWindowController() = default;
    virtual void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<protocols::ProtocolAdapter> &protocolAdapter) = 0;
    // False when the window cannot be shown.
    virtual bool showStreamingPerformanceWindow() = 0;
    virtual void closeStreamingPerformanceWindow() = 0;
};

} // namespace viewer
