#pragma once

#include "viewer/ISessionAlertWindowController.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>

namespace platform::ui {
class ViewController;
}

namespace viewer {

class SessionAlertBoxViewController;

// The small borderless window of the session alerts, above the streaming window and centred on it. Each alert
// gets a new box; the box it replaces stops its countdown. The window is made once and reused. Main thread only.
class SessionAlertWindowController final : public ISessionAlertWindowController,
                                           public platform::ui::WindowDelegate,
                                           public std::enable_shared_from_this<SessionAlertWindowController> {
public:
    SessionAlertWindowController();

    static constexpr platform::ui::Size defaultSessionAlertContentSize{650, 115};

    void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<ISessionAlertBoxViewControllerFactory> &sessionAlertViewControllerFactory) override;
    [[nodiscard]] std::shared_ptr<platform::ui::Window> getSessionAlertWindow() override { return window_; }
    void showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &infoJobItem) override;
    void closeSessionAlertWindow() override;
    void show(const std::shared_ptr<platform::ui::ViewController> &contentViewController);

private:
    std::shared_ptr<IViewerManager> viewerManager_;
    std::shared_ptr<ISessionAlertBoxViewControllerFactory> factory_;
    std::shared_ptr<platform::ui::Window> window_;
};

} // namespace viewer
