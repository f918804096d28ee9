#include "viewer/SimplePopupWindowController.h"

#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerTranslateType.h"

#include "common/LogManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/ResumeOn.h"
#include "platform/ui/Alert.h"

namespace viewer {

SimplePopupWindowController::SimplePopupWindowController() : SimplePopupWindowController(common::getLogger()) {}

SimplePopupWindowController::SimplePopupWindowController(platform::logging::Logger logger)
    : logger_(std::move(logger)) {}

void SimplePopupWindowController::configure(
    const std::shared_ptr<IViewerManager> &delegate,
    const std::shared_ptr<INotificationManager> &notificationManager,
    const std::shared_ptr<INotificationBoxViewControllerFactory> &notificationViewControllerFactory) {
    viewerManager_ = delegate;
    notificationManager_ = notificationManager;
    if (!notificationViewControllerFactory) {
        logger_.error("Notification window cannot be shown since NotificationBoxViewControllerFactory is not set");
    }
}

void SimplePopupWindowController::showNotificationWindow() {
    logger_.error("Notification window cannot be shown since NotificationBoxViewControllerFactory is not set");
}

platform::async::Task<bool> SimplePopupWindowController::showConfirmAlert(std::string title, std::string message) {
    co_await platform::async::resumeOn(platform::async::MainExecutor::shared());
    auto manager = viewerManager_.lock();
    auto delegate = manager ? manager->tarnikViewerDelegate() : nullptr;
    auto translate = [&](const std::string &word) {
        return delegate ? delegate->onTranslationRequest(ViewerTranslateType::label, word, word) : word;
    };
    platform::ui::Alert alert;
    alert.alertStyle = platform::ui::Alert::Style::critical;
    alert.messageText = message;
    alert.addButton(translate("Yes"));
    alert.addButton(translate("Cancel"));
    (void)title;
    co_return alert.runModal() == platform::ui::Alert::firstButtonReturn;
}

} // namespace viewer
