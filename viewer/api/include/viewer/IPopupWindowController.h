#pragma once

#include "viewer/NotificationCard.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>

namespace platform::ui {
class Window;
}

namespace viewer {

class INotificationBoxViewControllerFactory;
class INotificationManager;
class IViewerManager;

// The popup with the notification box, and the viewer's confirmation alert. Main thread, except
// showConfirmAlert. The notification operations reach the box only while the popup shows a loaded box.
class IPopupWindowController {
public:
    virtual ~IPopupWindowController() = default;
    virtual void configure(
        const std::shared_ptr<IViewerManager> &delegate,
        const std::shared_ptr<INotificationManager> &notificationManager,
        const std::shared_ptr<INotificationBoxViewControllerFactory> &notificationViewControllerFactory) = 0;
    [[nodiscard]] virtual std::shared_ptr<platform::ui::Window> getWindow() = 0;
    virtual void showNotificationWindow() = 0;
    virtual void closeNotificationWindow() = 0;
    // Asks the user on the main thread and answers true when the user confirmed. Awaitable from any thread: the
    // awaiting task resumes with the user's answer, so a caller off the main thread never gets a false "no".
    [[nodiscard]] virtual platform::async::Task<bool> showConfirmAlert(std::string title, std::string message) = 0;
    virtual void refreshNotifications() = 0;
    virtual void removeNotification(const std::string &id) = 0;
    virtual void removeAllNotifications() = 0;
    virtual void updateNotification(const std::string &id, const NotificationCard &card) = 0;
    virtual void updateProgress(const std::string &id, double progress) = 0;
};

} // namespace viewer
