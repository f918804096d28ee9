#pragma once

#include "viewer/IPopupWindowController.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <string>

namespace platform::ui {
class Alert;
}

namespace viewer {

class NotificationBoxViewController;

// The borderless popup of the notification box and the viewer's one confirmation alert. The notification
// operations reach the box only while it is the popup's content and its view is loaded. The confirmation runs
// on the main thread and is awaited from any thread: the caller resumes with the user's answer. Main thread,
// except showConfirmAlert.
class PopupWindowController final : public IPopupWindowController,
                                    public platform::ui::WindowDelegate,
                                    public std::enable_shared_from_this<PopupWindowController> {
public:
    PopupWindowController();

    static constexpr platform::ui::Size defaultNotificationContentSize{650, 115};
    static constexpr const char *OkLabel = "Ok";
    static constexpr const char *YesLabel = "Yes";
    static constexpr const char *NoLabel = "No";
    static constexpr const char *CancelLabel = "Cancel";

    void configure(
        const std::shared_ptr<IViewerManager> &delegate,
        const std::shared_ptr<INotificationManager> &notificationManager,
        const std::shared_ptr<INotificationBoxViewControllerFactory> &notificationViewControllerFactory) override;
    [[nodiscard]] std::shared_ptr<platform::ui::Window> getWindow() override { return window_; }
    void showNotificationWindow() override;
    void closeNotificationWindow() override;
    [[nodiscard]] platform::async::Task<bool> showConfirmAlert(std::string title, std::string message) override;
    void refreshNotifications() override;
    void removeNotification(const std::string &id) override;
    void removeAllNotifications() override;
    void updateNotification(const std::string &id, const NotificationCard &card) override;
    void updateProgress(const std::string &id, double progress) override;

private:
    void show();
    // The confirmation on the main thread: true for the first button.
    bool runConfirmAlert(const std::string &title, const std::string &message);
    [[nodiscard]] std::string translate(const std::string &key) const;
    // The box while the popup shows it loaded, else null.
    [[nodiscard]] std::shared_ptr<NotificationBoxViewController> loadedBox() const;

    std::shared_ptr<IViewerManager> viewerManager_;
    std::shared_ptr<INotificationManager> notificationManager_;
    std::shared_ptr<INotificationBoxViewControllerFactory> notificationViewControllerFactory_;
    std::shared_ptr<platform::ui::Alert> confirmAlert_;
    std::shared_ptr<platform::ui::Window> window_;
};

} // namespace viewer
