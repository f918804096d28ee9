#pragma once

#include "platform/async/Clock.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::async {
class Timer;
} // namespace platform::async
namespace platform::ui {
class Button;
class ImageView;
class TextField;
} // namespace platform::ui

namespace viewer {

class ISessionAlertWindowController;
class SessionAlertBoxViewController;

class ISessionAlertBoxViewControllerFactory {
public:
    virtual ~ISessionAlertBoxViewControllerFactory() = default;
    [[nodiscard]] virtual std::shared_ptr<SessionAlertBoxViewController> createSessionAlertBoxViewController() = 0;
};

// The content of the session alert window: title and message in one text field ("title CR LF message", the
// message alone under a blank title), for a counting alert the remaining time behind the message, refreshed every
// second. At zero, or by its close button, it stops its timer and asks the window controller to close the window,
// but only while it is still the window's content: a box that was replaced closes nothing. Main thread only.
class SessionAlertBoxViewController final : public platform::ui::ViewController {
public:
    explicit SessionAlertBoxViewController(platform::async::Clock &clock = platform::async::Clock::system());
    ~SessionAlertBoxViewController() override;

    static constexpr const char *sessionAlertBoxNibName = "SessionAlertBoxView";

    void configure(const std::shared_ptr<ISessionAlertWindowController> &delegate);
    [[nodiscard]] const std::string &getSessionAlertText() const { return sessionAlertText_; }
    void setSessionAlertText(const std::string &title, const std::string &message);
    void setSessionAlertTextWithTimer(const std::string &title, const std::string &message, std::int64_t timerSeconds);
    void setSessionAlertTextDynamically();
    void updateSessionAlertText();
    void onCloseButtonClicked();
    // Stops a running countdown without closing anything (the window shows another alert now).
    void stopCountdown();

    [[nodiscard]] bool isCounting() const { return timer_ != nullptr; }
    [[nodiscard]] std::int64_t timerSeconds() const { return timerSeconds_; }

    std::shared_ptr<platform::ui::TextField> messageTextField;
    std::shared_ptr<platform::ui::ImageView> messageImage;
    std::shared_ptr<platform::ui::Button> closeButton;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    void stopTimer();
    void closeWindow();

    // Weak: the window controller holds the box through its window.
    std::weak_ptr<ISessionAlertWindowController> delegate_;
    std::string sessionAlertText_;
    std::shared_ptr<platform::async::Timer> timer_;
    std::int64_t timerSeconds_ = 0;
    std::string sessionAlertTitle_;
    std::string sessionAlertMessage_;
    platform::async::Clock &clock_;
};

class SessionAlertBoxViewControllerFactory final : public ISessionAlertBoxViewControllerFactory {
public:
    explicit SessionAlertBoxViewControllerFactory(platform::async::Clock &clock = platform::async::Clock::system())
        : clock_(clock) {}
    [[nodiscard]] std::shared_ptr<SessionAlertBoxViewController> createSessionAlertBoxViewController() override {
        return std::make_shared<SessionAlertBoxViewController>(clock_);
    }

private:
    platform::async::Clock &clock_;
};

// The layout "SessionAlertBoxView" (registered with the viewer's layouts).
[[nodiscard]] std::shared_ptr<platform::ui::View> buildSessionAlertBoxView();

} // namespace viewer
