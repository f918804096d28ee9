/*
 * Shows an alert text in a box with a close button, either fixed or with a remaining time that a
 * repeating one-second timer rewrites. The text is kept in sessionAlertText_ and copied to the
 * field when the view loads, so a text setter has to run before that; afterwards only the timer
 * ticks touch the field. The end of the countdown and the close button leave the same way: stop
 * the timer, clear the text, ask the delegate to close the window. The view can be built in code,
 * with the identifiers that loadView looks up.
 */
#include "viewer/notifications/SessionAlertBoxViewController.h"

#include "viewer/ISessionAlertWindowController.h"
#include "viewer/ViewerNibs.h"
#include "viewer/ViewerResources.h"
#include "viewer/ViewerTextHelpers.h"
#include "viewer/notifications/NotificationTexts.h"

#include "platform/async/Timer.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace viewer {

namespace ui = platform::ui;

namespace {

platform::logging::Logger &alertBoxLogger() {
    static platform::logging::Logger instance = platform::logging::getLogger("SessionAlertBoxViewController");
    return instance;
}

// A blank title is dropped along with its line break: " " and "Hi" give just "Hi", while "Note"
// and "Hi" give two lines.
std::string composed(const std::string &title, const std::string &body) {
    return isEmptyOrWhitespace(title) ? body : title + "\r\n" + body;
}

} // namespace

SessionAlertBoxViewController::SessionAlertBoxViewController(platform::async::Clock &clock) : clock_(clock) {}

SessionAlertBoxViewController::~SessionAlertBoxViewController() {
    stopTimer();
}

void SessionAlertBoxViewController::configure(const std::shared_ptr<ISessionAlertWindowController> &delegate) {
    delegate_ = delegate;
}

std::shared_ptr<ui::View> SessionAlertBoxViewController::loadView() {
    auto view = nib::loadView(sessionAlertBoxNibName);
    if (!view) {
        // On this path the outlets stay unset, which is why viewDidLoad and the ticks test them
        // before use.
        return ViewController::loadView();
    }
    messageTextField = view->find<ui::TextField>("messageTextField");
    messageImage = view->find<ui::ImageView>("messageImage");
    closeButton = view->find<ui::Button>("closeButton");
    return view;
}

void SessionAlertBoxViewController::viewDidLoad() {
    alertBoxLogger().debug("SessionAlert box view loaded successfully");
    if (messageTextField) {
        messageTextField->setStringValue(sessionAlertText_);
        messageTextField->setAccessibilityLabel(messageTextField->stringValue());
    }
    if (closeButton) {
        // The button belongs to the view that this controller owns, so a strong capture would form
        // a cycle and keep the box alive.
        std::weak_ptr<ViewController> weak = weak_from_this();
        closeButton->setAction([weak](ui::Control &) {
            if (auto box = std::static_pointer_cast<SessionAlertBoxViewController>(weak.lock())) {
                box->onCloseButtonClicked();
            }
        });
    }
}

// Changes the stored text only. A field that is already loaded keeps what it shows, because
// viewDidLoad is what copies this text over.
void SessionAlertBoxViewController::setSessionAlertText(const std::string &title, const std::string &message) {
    sessionAlertText_ = composed(title, message);
}

// Invalidating is needed as well as resetting: the callback owns the box, so dropping timer_ alone
// would leave the countdown running and the box in memory. Without a timer the call does nothing,
// so each way out may call it.
void SessionAlertBoxViewController::stopTimer() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

void SessionAlertBoxViewController::setSessionAlertTextWithTimer(
    const std::string &title, const std::string &message, std::int64_t timerSeconds) {
    alertBoxLogger().debug("Setting up sessionAlert text with timer");
    // Has to run before the assignments below, since the log line quotes the message being
    // replaced. Without the stop, two callbacks would count the same timerSeconds_ down.
    if (timer_ && timerSeconds >= 1) {
        alertBoxLogger().info([&] {
            return "The previous sessionAlert with timer: " + sessionAlertMessage_ + " was overridden with " +
                   std::to_string(timerSeconds) + " left to show, invalidating the timer.";
        });
        stopTimer();
    }
    timerSeconds_ = timerSeconds;
    sessionAlertTitle_ = title;
    sessionAlertMessage_ = message;
    // Composes the first text at once, so that the view has one to load before the first tick.
    updateSessionAlertText();
    // The timer holds the box until it is stopped.
    auto self = std::static_pointer_cast<SessionAlertBoxViewController>(shared_from_this());
    timer_ = platform::async::Timer::start(
        clock_,
        nullptr,
        std::chrono::seconds(1),
        true,
        [self] { self->setSessionAlertTextDynamically(); },
        platform::async::Timer::Lifetime::untilInvalidated);
}

void SessionAlertBoxViewController::updateSessionAlertText() {
    auto remaining = remainingTimeText(timerSeconds_);
    // On failure sessionAlertText_ keeps its earlier value, which is empty in a box that has had
    // no text yet.
    if (!remaining) {
        alertBoxLogger().info([&] {
            return "timerSeconds: " + std::to_string(timerSeconds_) +
                   " cannot be converted to a TimeInterval. Presenting an empty sessionAlert box.";
        });
        return;
    }
    sessionAlertText_ = composed(sessionAlertTitle_, sessionAlertMessage_ + " " + *remaining);
}

// Each tick shows the current value first and counts down afterwards. Starting from 2, the ticks
// show 2, 1 and 0, and the tick that shows 0 also stops the timer and closes the window.
void SessionAlertBoxViewController::setSessionAlertTextDynamically() {
    updateSessionAlertText();
    if (messageTextField) {
        messageTextField->setStringValue(sessionAlertText_);
    }
    if (timerSeconds_ == 0) {
        alertBoxLogger().debug("Session end was reached and sessionAlert view about to be closed.");
        stopTimer();
        sessionAlertText_.clear();
        closeWindow();
    }
    --timerSeconds_;
}

void SessionAlertBoxViewController::onCloseButtonClicked() {
    alertBoxLogger().debug("SessionAlert box close button selected");
    stopTimer();
    sessionAlertText_.clear();
    closeWindow();
}

void SessionAlertBoxViewController::stopCountdown() {
    stopTimer();
}

void SessionAlertBoxViewController::closeWindow() {
    auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    // Only the alert on show closes the window; a replaced one would close the newer alert.
    auto window = delegate->getSessionAlertWindow();
    // If the delegate has no window to compare with, the close request is still passed on.
    if (window && window->contentViewController().get() != this) {
        return;
    }
    delegate->closeSessionAlertWindow();
}

// Lays out a 650 by 115 box from left to right: the icon ends at 40, the text runs from 52 to 592
// and the button from 600 to 636. Text and button share the edge at 103 (12 + 91 and 75 + 28).
// Renaming an identifier here means changing the lookup in loadView too.
std::shared_ptr<ui::View> buildSessionAlertBoxView() {
    auto view = std::make_shared<ui::View>(ui::Rect{{0, 0}, {650, 115}});
    view->setIdentifier("SessionAlertBoxView");
    view->setBackgroundColor(ui::Color{1.0, 0.97, 0.88, 1});
    auto image = std::make_shared<ui::ImageView>(ui::Rect{{16, 45}, {24, 24}});
    image->setIdentifier("messageImage");
    if (auto bundle = viewerResources()) {
        // Without the icon file the image view is still added, so the lookup by identifier and the
        // layout stay the same.
        if (auto icon = bundle->pathForResource("WarningNotificationIcon", "png")) {
            image->setImageName("WarningNotificationIcon");
            image->setImageFile(*icon);
        }
    }
    view->addSubview(image);
    auto text = ui::TextField::label("", ui::Rect{{52, 12}, {540, 91}});
    text->setIdentifier("messageTextField");
    view->addSubview(text);
    auto close = ui::Button::push("\u2715", ui::Rect{{600, 75}, {36, 28}});
    close->setIdentifier("closeButton");
    view->addSubview(close);
    return view;
}

} // namespace viewer
