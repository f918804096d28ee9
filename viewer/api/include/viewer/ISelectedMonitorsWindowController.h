#pragma once

#include <memory>

namespace viewer {

class IViewerManager;

// The window for choosing the monitors of a multi-monitor session. Main thread.
class ISelectedMonitorsWindowController {
public:
    virtual ~ISelectedMonitorsWindowController() = default;
    // The viewer manager the window reports the chosen screens to.
    virtual void configure(const std::shared_ptr<IViewerManager> &viewerManager) = 0;
    // Attaches the window above the streaming window and has it centred; false without window or viewer manager.
    virtual bool presentSelectedMonitorsWindow() = 0;
    virtual void closeWindow() = 0;
};

} // namespace viewer
