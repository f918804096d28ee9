#pragma once

#include "viewer/IPopupWindowController.h"

#include "platform/logging/Logger.h"

#include <memory>

namespace viewer {

// The popup the viewer factory makes until the full one arrives: no notification box, and the confirmation asked
// as a modal critical alert with "Yes" and "Cancel" (translated through the viewer's delegate) on the main thread.
class SimplePopupWindowController final : public IPopupWindowController {
public:
    SimplePopupWindowController();
    explicit SimplePopupWindowController(platform::logging::Logger logger);

    // The viewer manager and the notification manager are held weakly.
    void configure(
        const std::shared_ptr<IViewerManager> &delegate,
        const std::shared_ptr<INotificationManager> &notificationManager,
        const std::shared_ptr<INotificationBoxViewControllerFactory> &notificationViewControllerFactory) override;
    void showNotificationWindow() override;
    void closeNotificationWindow() override {}
    [[nodiscard]] platform::async::Task<bool> showConfirmAlert(std::string title, std::string message) override;
    void removeNotification(const std::string &) override {}
    void removeAllNotifications() override {}

    [[nodiscard]] std::shared_ptr<IViewerManager> viewerManager() const { return viewerManager_.lock(); }
    [[nodiscard]] std::shared_ptr<INotificationManager> notificationManager() const {
        return notificationManager_.lock();
    }

private:
    platform::logging::Logger logger_;
    std::weak_ptr<IViewerManager> viewerManager_;
    std::weak_ptr<INotificationManager> notificationManager_;
};

} // namespace viewer
