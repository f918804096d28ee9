#pragma once

#include "viewer/ISessionAlertWindowController.h"

#include "platform/logging/Logger.h"

#include <memory>

namespace viewer {

// The session alert window the viewer factory makes until the full one arrives: it has no window and writes the
// alert it would show to the log. Main thread.
class SimpleSessionAlertWindowController final : public ISessionAlertWindowController {
public:
    SimpleSessionAlertWindowController();
    explicit SimpleSessionAlertWindowController(platform::logging::Logger logger);

    // The viewer manager is held weakly.
    void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<ISessionAlertBoxViewControllerFactory> &sessionAlertViewControllerFactory) override;
    void showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &infoJobItem) override;
    void closeSessionAlertWindow() override {}

    [[nodiscard]] std::shared_ptr<IViewerManager> viewerManager() const { return viewerManager_.lock(); }

private:
    platform::logging::Logger logger_;
    std::weak_ptr<IViewerManager> viewerManager_;
};

} // namespace viewer
