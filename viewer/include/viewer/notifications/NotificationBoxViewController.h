#pragma once

#include "viewer/notifications/NotificationCardView.h"

#include "platform/async/Clock.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
}

namespace viewer {

class INotificationManager;
class IPopupWindowController;
class IViewerUtility;
class NotificationBoxViewController;

// A clip view whose scroll points count from the top of the document: (0, 0) shows the document's top.
class FlippedClipView final : public platform::ui::ClipView {
public:
    using ClipView::ClipView;
    [[nodiscard]] bool isFlipped() const { return true; }
    // Scrolls so that the document's point |point|, counted from its top-left corner, is at the top-left corner.
    void scrollToFlippedPoint(platform::ui::Point point);
};

// The card column of the box: its arranged views from the top down, as wide as the column, 8 points apart; its
// height follows them. Main thread only.
class NotificationStackView final : public platform::ui::View {
public:
    using View::View;
    [[nodiscard]] const std::vector<std::shared_ptr<platform::ui::View>> &arrangedSubviews() const { return arranged_; }
    void insertArrangedSubview(const std::shared_ptr<platform::ui::View> &view, std::size_t index);
    void
    replaceSubview(const std::shared_ptr<platform::ui::View> &old, const std::shared_ptr<platform::ui::View> &with);
    void removeArrangedSubview(const std::shared_ptr<platform::ui::View> &view);
    // Lays the column out again; its height becomes at least |minimumHeight|.
    void layout(double minimumHeight);

    static constexpr double spacing = 8;

private:
    std::vector<std::shared_ptr<platform::ui::View>> arranged_;
    double minimumHeight_ = 0;
};

class INotificationBoxViewControllerFactory {
public:
    virtual ~INotificationBoxViewControllerFactory() = default;
    [[nodiscard]] virtual std::shared_ptr<NotificationBoxViewController> createNotificationBoxViewController() = 0;
};

// The notification popup's content: the column of cards the notification manager supplies, newest at the top,
// one card view per id, a clear-all and a close button; it carries out the actions chosen on a card. A file
// card's file is the downloads folder joined with the card's plain file name; a name that is empty, "." or "..",
// or holds NUL, counts as a missing file (nothing is opened; the manager turns the card into its "File removed"
// form). Main thread only.
class NotificationBoxViewController final : public platform::ui::ViewController, public NotificationCardViewDelegate {
public:
    NotificationBoxViewController();
    NotificationBoxViewController(
        std::shared_ptr<IViewerUtility> viewerUtility,
        std::filesystem::path downloadsURL,
        platform::async::Clock &clock);

    static constexpr const char *notificationBoxNibName = "NotificationBoxView";

    void configure(
        const std::shared_ptr<IPopupWindowController> &delegate,
        const std::shared_ptr<INotificationManager> &notificationManager);
    void updateNotificationCard(const std::string &id, const NotificationCard &card);
    void reloadNotifications();
    void removeAllNotifications();
    void onCloseButtonClicked();
    void onClearAllButtonClicked();
    void updateNotificationProgress(const std::string &id, double progress);
    void onNotificationAction(
        NotificationCardView &cardView, const std::string &notificationId, NotificationActionType action) override;
    void removeNotification(const std::string &id);

    void viewWillAppear() override;

    // The file a card's name stands for in |downloads|; none for a name that is no plain file name.
    [[nodiscard]] static std::optional<std::filesystem::path>
    fileURL(const std::filesystem::path &downloads, const std::string &fileName);

    [[nodiscard]] const std::map<std::string, std::shared_ptr<NotificationCardView>> &subViews() const {
        return subViews_;
    }
    [[nodiscard]] const std::filesystem::path &downloadsURL() const { return downloadsURL_; }

    std::shared_ptr<platform::ui::Button> clearAllButton;
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    std::shared_ptr<platform::ui::Button> closeButton;
    std::shared_ptr<NotificationStackView> stackView;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    [[nodiscard]] std::shared_ptr<NotificationCardView> makeCardView(const NotificationCard &card);
    void layoutColumn();
    void openAction(const std::string &id, const NotificationCardView &cardView, bool folder);

    // Weak: the popup holds the box through its window.
    std::weak_ptr<IPopupWindowController> delegate_;
    std::shared_ptr<IViewerUtility> viewerUtility_;
    std::filesystem::path downloadsURL_;
    platform::async::Clock &clock_;
    std::map<std::string, std::shared_ptr<NotificationCardView>> subViews_;
    std::shared_ptr<INotificationManager> notificationManager_;
};

// Makes boxes with the system clock, the desktop's downloads folder and a ViewerUtility, or with what it is given.
class NotificationBoxViewControllerFactory final : public INotificationBoxViewControllerFactory {
public:
    NotificationBoxViewControllerFactory() = default;
    NotificationBoxViewControllerFactory(
        std::shared_ptr<IViewerUtility> viewerUtility,
        std::filesystem::path downloadsURL,
        platform::async::Clock &clock)
        : viewerUtility_(std::move(viewerUtility)), downloadsURL_(std::move(downloadsURL)), clock_(&clock) {}

    [[nodiscard]] std::shared_ptr<NotificationBoxViewController> createNotificationBoxViewController() override;

private:
    std::shared_ptr<IViewerUtility> viewerUtility_;
    std::filesystem::path downloadsURL_;
    platform::async::Clock *clock_ = nullptr;
};

// The layout "NotificationBoxView" (registered with the viewer's layouts).
[[nodiscard]] std::shared_ptr<platform::ui::View> buildNotificationBoxView();

} // namespace viewer
