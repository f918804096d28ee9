#pragma once

#include "viewer/NotificationCard.h"

#include "platform/async/Clock.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Box;
class Button;
class ImageView;
class PopUpButton;
class ProgressIndicator;
class TextField;
} // namespace platform::ui

namespace viewer {

class NotificationCardView;

// Receives what the user chose on a card (the close button, an action of the menu, the end of the countdown).
class NotificationCardViewDelegate {
public:
    virtual ~NotificationCardViewDelegate() = default;
    virtual void onNotificationAction(
        NotificationCardView &cardView, const std::string &notificationId, NotificationActionType action) = 0;
};

// One card of the notification box, built by the layout "NotificationCardView" and filled once with
// setNotificationCard(): title, message, how long ago, the type's icon; a progress bar for progress cards, an
// action menu for flash-bar cards, the type's colours for alert cards; and a countdown behind the message for a
// card with seconds, which reports dismiss when it has run out. The card never removes itself. Main thread only.
class NotificationCardView final : public platform::ui::View {
public:
    using View::View;
    ~NotificationCardView() override;

    // The layout: 600 x 96, the nine outlets connected, views named after them.
    [[nodiscard]] static std::shared_ptr<NotificationCardView> build();

    std::shared_ptr<platform::ui::TextField> titleLabel;
    std::shared_ptr<platform::ui::TextField> messageLabel;
    std::shared_ptr<platform::ui::PopUpButton> actionDropdown;
    std::shared_ptr<platform::ui::Button> closeButton;
    std::shared_ptr<platform::ui::TextField> timestampLabel;
    std::shared_ptr<platform::ui::ImageView> imageLabel;
    std::shared_ptr<platform::ui::Box> cardBox;
    std::shared_ptr<platform::ui::ProgressIndicator> progressBar;
    std::shared_ptr<platform::ui::TextField> progressLabel;

    // The countdown's clock (the system's unless set before the fill).
    void setClock(platform::async::Clock &clock) { clock_ = &clock; }

    void setNotificationCard(const NotificationCard &card);
    void closeButtonClicked();
    void OnClicked();
    void updateProgress(double progress);
    void setNotificationTextWithTimer(const std::string &title, const std::string &message, std::int64_t timerSeconds);
    void setNotificationTextDynamically();

    [[nodiscard]] const std::string &notificationId() const { return notificationId_; }
    [[nodiscard]] const std::string &fileName() const { return fileName_; }
    [[nodiscard]] std::int64_t timerSeconds() const { return timerSeconds_; }
    [[nodiscard]] bool isCounting() const { return timer_ != nullptr; }
    void setDelegate(const std::shared_ptr<NotificationCardViewDelegate> &delegate) { delegate_ = delegate; }

    // Colours when the resources have none of the type's.
    static constexpr platform::ui::Color fallbackFill{1, 1, 1, 1};
    static constexpr platform::ui::Color fallbackBorder{0, 0, 0, 1};

    // The colour asset |name| of the viewer's resources ("<name>.json": red, green, blue, alpha in 0...1).
    [[nodiscard]] static std::optional<platform::ui::Color> namedColor(std::string_view name);

private:
    void report(NotificationActionType action);
    void stopTimer();

    std::string notificationText_;
    std::shared_ptr<platform::async::Timer> timer_;
    std::int64_t timerSeconds_ = 0;
    std::string notificationId_;
    std::string fileName_;
    std::chrono::system_clock::time_point timeStamp_ = std::chrono::system_clock::now();
    std::weak_ptr<NotificationCardViewDelegate> delegate_;
    platform::async::Clock *clock_ = &platform::async::Clock::system();
};

} // namespace viewer
