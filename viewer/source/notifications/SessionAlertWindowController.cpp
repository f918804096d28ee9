/*
 * Presents session alerts in one window that is reused, swapping in a new box controller for each
 * job item. A request creates the box on the calling thread, then sets its text and puts it in the
 * window in a single main-thread task. The box gets this controller as its delegate and calls back
 * to have the window closed. configure has to come first, since it supplies the factory without
 * which no alert is shown.
 */
#include "viewer/notifications/SessionAlertWindowController.h"

#include "viewer/IViewerManager.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/notifications/SessionAlertBoxViewController.h"

#include "platform/async/MainThread.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Window.h"

namespace viewer {

namespace ui = platform::ui;

namespace {

platform::logging::Logger &alertWindowLogger() {
    static platform::logging::Logger instance = platform::logging::getLogger("SessionAlertWindowController");
    return instance;
}

} // namespace

SessionAlertWindowController::SessionAlertWindowController()
    : window_(std::make_shared<ui::Window>(
          ui::Rect{{0, 0}, defaultSessionAlertContentSize}, ui::windowStyleTitled | ui::windowStyleClosable)) {
    window_->setIdentifier("SessionAlertWindow");
}

// Needs a controller already owned by a shared_ptr, because shared_from_this does not work in the
// constructor; the window delegate is therefore set here. The window gets only a weak reference,
// as this controller owns the window.
void SessionAlertWindowController::configure(
    const std::shared_ptr<IViewerManager> &viewerManager,
    const std::shared_ptr<ISessionAlertBoxViewControllerFactory> &sessionAlertViewControllerFactory) {
    viewerManager_ = viewerManager;
    factory_ = sessionAlertViewControllerFactory;
    window_->setDelegate(std::weak_ptr<ui::WindowDelegate>(shared_from_this()));
}

void SessionAlertWindowController::showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &infoJobItem) {
    std::string title = infoJobItem->title();
    std::string message = infoJobItem->message();
    // Missing values become false and 0, which leads to the plain text without a countdown.
    bool showTimer = infoJobItem->showTimer().value_or(false);
    std::int64_t seconds = infoJobItem->timerSeconds().value_or(0);
    if (!factory_) {
        alertWindowLogger().error(
            "SessionAlert window cannot be shown since SessionAlertBoxViewControllerFactory is not set");
        return;
    }
    auto box = factory_->createSessionAlertBoxViewController();
    box->configure(shared_from_this());
    std::weak_ptr<SessionAlertWindowController> weak = weak_from_this();
    // The strings are captured by value, so the job item is not needed later. The weak reference
    // lets a controller that has gone away skip the alert.
    platform::async::executeOnMainThread([weak, box, title, message, showTimer, seconds] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (showTimer && seconds >= 1) {
            box->setSessionAlertTextWithTimer(title, message, seconds);
        } else {
            box->setSessionAlertText(title, message);
        }
        // Comes after the text is set, because show loads the view and the view takes its text
        // while loading.
        self->show(box);
    });
}

void SessionAlertWindowController::show(const std::shared_ptr<ui::ViewController> &contentViewController) {
    if (!window_) {
        alertWindowLogger().error("Session Alert window cannot be show since it is not initialized.");
        return;
    }
    // The alert it replaces stops counting, so that its end does not close the window on the newer alert.
    if (auto previous = std::dynamic_pointer_cast<SessionAlertBoxViewController>(window_->contentViewController());
        previous && previous != contentViewController) {
        previous->stopCountdown();
    }
    // Asking for the view makes it available, so the frame size can be read before the window
    // takes the controller over.
    auto size = contentViewController->view()->frame().size;
    window_->setContentViewController(contentViewController);
    window_->setContentSize(size);
    window_->setStyleMask(ui::windowStyleBorderless);
    window_->setMovable(true);
    if (viewerManager_) {
        if (auto streaming = viewerManager_->getStreamingWindow()) {
            window_->setParentWindow(streaming);
            // One level above the streaming window keeps the alert in front of it: level 0 there
            // gives 1 here.
            window_->setLevel(streaming->level() + 1);
        }
        viewerManager_->centerWindowOnStreamingWindow(window_, false);
    }
}

void SessionAlertWindowController::closeSessionAlertWindow() {
    if (!window_) {
        return;
    }
    // The task holds its own reference to the window, so the close still works if this controller
    // is destroyed first.
    platform::async::executeOnMainThread([window = window_] { window->close(); });
}

} // namespace viewer
