#include "viewer/SimpleSessionAlertWindowController.h"

#include "viewer/ViewerInfoJobItem.h"

#include "common/LogManager.h"

namespace viewer {

SimpleSessionAlertWindowController::SimpleSessionAlertWindowController()
    : SimpleSessionAlertWindowController(common::getLogger()) {}

SimpleSessionAlertWindowController::SimpleSessionAlertWindowController(platform::logging::Logger logger)
    : logger_(std::move(logger)) {}

void SimpleSessionAlertWindowController::configure(
    const std::shared_ptr<IViewerManager> &viewerManager,
    const std::shared_ptr<ISessionAlertBoxViewControllerFactory> &) {
    viewerManager_ = viewerManager;
}

void SimpleSessionAlertWindowController::showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &infoJobItem) {
    if (!infoJobItem) {
        return;
    }
    logger_.info("Session alert (no alert window yet): " + infoJobItem->title() + ": " + infoJobItem->message());
}

} // namespace viewer
