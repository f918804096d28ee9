/*
 * A session alert is raised from one ViewerInfoJobItem and taken down again through this abstract
 * interface. Showing takes just the job item, so the viewer manager and the view controller
 * factory have to arrive through configure beforehand.
 */
#pragma once

#include <memory>

namespace platform::ui {
class Window;
}

namespace viewer {

class ISessionAlertBoxViewControllerFactory;
class IViewerManager;
class ViewerInfoJobItem;

// The session alert window, with its optional countdown. Main thread.
class ISessionAlertWindowController {
public:
    virtual ~ISessionAlertWindowController() = default;
    virtual void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<ISessionAlertBoxViewControllerFactory> &sessionAlertViewControllerFactory) = 0;
    [[nodiscard]] virtual std::shared_ptr<platform::ui::Window> getSessionAlertWindow() = 0;
    virtual void showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &infoJobItem) = 0;
    virtual void closeSessionAlertWindow() = 0;
};

} // namespace viewer
