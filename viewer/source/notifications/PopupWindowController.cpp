/*
 * Owns the borderless window that holds the notification box, passes card changes on to that box,
 * and asks yes-or-no questions in a modal alert. configure connects the collaborators and installs
 * the box; it must come before show() for there to be any content. show() places the window
 * relative to the stream, rebuilds the column and then reports the notifications as shown. Changes
 * that arrive while no box is loaded are dropped, which loses nothing lasting because the jobs
 * live in the notification manager.
 */
#include "viewer/notifications/PopupWindowController.h"

#include "viewer/INotificationManager.h"
#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerTranslateType.h"
#include "viewer/notifications/NotificationBoxViewController.h"

#include "platform/async/Continuation.h"
#include "platform/async/MainThread.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Alert.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace viewer {

namespace ui = platform::ui;

namespace {

// Created on first use and then shared by the methods here; initialisation of a local static is
// thread-safe.
platform::logging::Logger &popupLogger() {
    static platform::logging::Logger instance = platform::logging::getLogger("PopupWindowController");
    return instance;
}

} // namespace

PopupWindowController::PopupWindowController()
    : window_(std::make_shared<ui::Window>(
          ui::Rect{{0, 0}, defaultNotificationContentSize}, ui::windowStyleTitled | ui::windowStyleClosable)) {
    window_->setIdentifier("NotificationPopupWindow");
    // Replaces the titled and closable style given at construction, so the window ends up without
    // a frame.
    window_->setStyleMask(ui::windowStyleBorderless);
    window_->setMovable(true);
}

// The controller must already be owned by a shared pointer, since shared_from_this is used below;
// that is why this can't happen in the constructor. The notification manager is held strongly
// here, while NotificationManager holds the popup weakly, so the two don't keep each other alive.
void PopupWindowController::configure(
    const std::shared_ptr<IViewerManager> &delegate,
    const std::shared_ptr<INotificationManager> &notificationManager,
    const std::shared_ptr<INotificationBoxViewControllerFactory> &notificationViewControllerFactory) {
    viewerManager_ = delegate;
    notificationManager_ = notificationManager;
    notificationViewControllerFactory_ = notificationViewControllerFactory;
    // Passed as a weak pointer, so the window, which this controller owns, doesn't own the
    // controller in turn.
    window_->setDelegate(std::weak_ptr<ui::WindowDelegate>(shared_from_this()));
    if (!notificationViewControllerFactory_) {
        popupLogger().error(
            "Notification window cannot be shown since NotificationBoxViewControllerFactory is not set");
        return;
    }
    auto box = notificationViewControllerFactory_->createNotificationBoxViewController();
    // The box gets its controller and notification manager before its view is first asked for
    // below.
    box->configure(shared_from_this(), notificationManager_);
    // The window takes the size of the box's layout, as a content view controller's window does.
    auto size = box->view()->frame().size;
    window_->setContentViewController(box);
    window_->setContentSize(size);
}

void PopupWindowController::showNotificationWindow() {
    show();
}

// Does the work for showNotificationWindow. Each collaborator is optional: a missing one skips its
// own step and the rest still runs.
void PopupWindowController::show() {
    if (!window_) {
        popupLogger().error("Popup window cannot be show since it is not initialized");
        return;
    }
    if (viewerManager_) {
        if (auto streaming = viewerManager_->getStreamingWindow()) {
            window_->setParentWindow(streaming);
            // One level above the stream, so the popup isn't covered by the window it belongs to.
            window_->setLevel(streaming->level() + 1);
        }
        viewerManager_->centerWindowOnStreamingWindow(window_, false);
    }
    // Each showing rebuilds the column, as the box does when its view appears.
    if (auto box = loadedBox()) {
        box->viewWillAppear();
    }
    if (notificationManager_) {
        // Comes after the rebuild, so the unread flag is cleared once the new jobs are in the
        // column.
        notificationManager_->onNotificationShown();
    }
}

void PopupWindowController::closeNotificationWindow() {
    if (window_) {
        window_->close();
    }
}

// Falls back to the key itself when there is no viewer manager or delegate, so a caller gets
// usable text before configure too.
std::string PopupWindowController::translate(const std::string &key) const {
    if (viewerManager_) {
        if (auto delegate = viewerManager_->tarnikViewerDelegate()) {
            return delegate->onTranslationRequest(ViewerTranslateType::label, key, key);
        }
    }
    return key;
}

// Blocks until the user answers, and touches UI objects, so showConfirmAlert brings it to the main
// thread. The alert is built on first use and kept.
bool PopupWindowController::runConfirmAlert(const std::string &title, const std::string &message) {
    if (!confirmAlert_) {
        confirmAlert_ = std::make_shared<ui::Alert>();
        confirmAlert_->accessoryView = std::make_shared<ui::View>(ui::Rect{{0, 0}, {450, 0}});
        confirmAlert_->messageText = message;
        confirmAlert_->alertStyle = ui::Alert::Style::critical;
        // Yes has to be added first: the result below is compared with firstButtonReturn, so
        // swapping the two buttons would turn Cancel into consent. Any other way of ending the
        // alert counts as no.
        confirmAlert_->addButton(translate(YesLabel));
        confirmAlert_->addButton(translate(CancelLabel));
    }
    // Not shown in the alert itself; the desktop lists its window by it.
    confirmAlert_->title = title;
    // Over the stream, whichever window has the keyboard.
    confirmAlert_->window = viewerManager_ ? viewerManager_->getStreamingWindow() : nullptr;
    return confirmAlert_->runModal() == ui::Alert::firstButtonReturn;
}

// Suspends the awaiting coroutine instead of blocking its thread. The strings are taken by value
// because they must survive the suspension, and self keeps the controller alive until the answer
// is in.
platform::async::Task<bool> PopupWindowController::showConfirmAlert(std::string title, std::string message) {
    auto self = shared_from_this();
    // Asked on the main thread, answered to the caller wherever it waits: no answer is lost.
    auto ask = [self, title, message](platform::async::Continuation<bool> answer) {
        platform::async::executeOnMainThread(
            [self, title, message, answer] { answer.resume(self->runConfirmAlert(title, message)); });
    };
    bool confirmed = co_await platform::async::withContinuation<bool>(ask);
    co_return confirmed;
}

// Null when there is no window, when its content is not a notification box, or when the box's view
// isn't loaded yet. The forwarding methods below rely on this one test and do nothing on null.
std::shared_ptr<NotificationBoxViewController> PopupWindowController::loadedBox() const {
    if (!window_) {
        return nullptr;
    }
    auto box = std::dynamic_pointer_cast<NotificationBoxViewController>(window_->contentViewController());
    return box && box->isViewLoaded() ? box : nullptr;
}

// NotificationManager queues this on the main thread, as it does its other popup updates; new
// callers should do likewise, since the box is UI.
void PopupWindowController::refreshNotifications() {
    if (auto box = loadedBox()) {
        box->reloadNotifications();
    }
}

void PopupWindowController::removeNotification(const std::string &id) {
    if (auto box = loadedBox()) {
        box->removeNotification(id);
    }
}

void PopupWindowController::removeAllNotifications() {
    if (auto box = loadedBox()) {
        box->removeAllNotifications();
    }
}

void PopupWindowController::updateNotification(const std::string &id, const NotificationCard &card) {
    if (auto box = loadedBox()) {
        box->updateNotificationCard(id, card);
    }
}

// Carries just the number, so frequent progress reports don't need a whole new card as
// updateNotification does.
void PopupWindowController::updateProgress(const std::string &id, double progress) {
    if (auto box = loadedBox()) {
        box->updateNotificationProgress(id, progress);
    }
}

} // namespace viewer
