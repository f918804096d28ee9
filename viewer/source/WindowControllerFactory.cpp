#include "viewer/WindowControllerFactory.h"

#include "viewer/FileStorageManagerViewController.h"
#include "viewer/FileStorageManagerWindowController.h"
#include "viewer/SelectedMonitorsWindowController.h"
#include "viewer/StreamingPerformanceWindowController.h"
#include "viewer/StreamingViewController.h"
#include "viewer/StreamingWindowController.h"

namespace viewer {

std::shared_ptr<IStreamingWindowController> WindowControllerFactory::createStreamingWindowController(
    std::optional<platform::ui::Point> origin,
    bool isMainWindow,
    const std::shared_ptr<IViewerManager> &viewerManager,
    platform::ui::Size contentSize) {
    auto controller = std::make_shared<StreamingWindowController>();
    auto viewController = std::make_shared<StreamingViewController>();
    viewController->setViewerManager(viewerManager);
    controller->configure(origin, contentSize, isMainWindow, viewerManager, viewController);
    return controller;
}

std::shared_ptr<IStreamingPerformanceWindowController>
WindowControllerFactory::createStreamingPerformanceWindowController() {
    return std::make_shared<StreamingPerformanceWindowController>();
}

std::shared_ptr<IFileStorageManagerWindowController>
WindowControllerFactory::createFileStorageManagerWindowController() {
    return std::make_shared<FileStorageManagerWindowController>();
}

std::shared_ptr<IFileStorageManagerViewController> WindowControllerFactory::createFileStorageManagerViewController(
    const std::shared_ptr<IViewerManager> &viewerManager,
    const std::shared_ptr<INotificationManager> &notificationManager) {
    return FileStorageManagerViewController::create(viewerManager, notificationManager);
}

std::shared_ptr<ISelectedMonitorsWindowController> WindowControllerFactory::createSelectedMonitorsWindowController() {
    return std::make_shared<SelectedMonitorsWindowController>();
}

} // namespace viewer
