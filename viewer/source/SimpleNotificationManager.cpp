#include "viewer/SimpleNotificationManager.h"

#include "viewer/IPopupWindowController.h"
#include "viewer/ViewerInfoJobItem.h"

#include "common/LogManager.h"

#include "protocols/PrintJobItem.h"

#include "platform/async/MainThread.h"

#include <algorithm>

namespace viewer {

SimpleNotificationManager::SimpleNotificationManager() : SimpleNotificationManager(common::getLogger()) {}

SimpleNotificationManager::SimpleNotificationManager(platform::logging::Logger logger) : logger_(std::move(logger)) {}

void SimpleNotificationManager::configure(
    const std::shared_ptr<IViewerManager> &viewerManager,
    const std::shared_ptr<IPopupWindowController> &popupWindowController) {
    viewerManager_ = viewerManager;
    popup_ = popupWindowController;
}

void SimpleNotificationManager::addPrintJob(const std::shared_ptr<protocols::PrintJobItem> &item) {
    std::lock_guard lock(mutex_);
    printJobs_.push_back(item);
    hasNewNotifications_ = true;
}

void SimpleNotificationManager::clearAllJobs() {
    {
        std::lock_guard lock(mutex_);
        printJobs_.clear();
        infoJobs_.clear();
    }
    std::weak_ptr<IPopupWindowController> popup = popup_;
    platform::async::executeOnMainThread([popup] {
        if (auto p = popup.lock()) {
            p->removeAllNotifications();
        }
    });
}

void SimpleNotificationManager::addInfoJob(const std::shared_ptr<ViewerInfoJobItem> &item) {
    std::lock_guard lock(mutex_);
    std::erase_if(infoJobs_, [&](const auto &job) { return job->id() == item->id(); });
    infoJobs_.push_back(item);
    hasNewNotifications_ = true;
}

void SimpleNotificationManager::removeInfoJob(const std::string &id) {
    std::lock_guard lock(mutex_);
    std::erase_if(infoJobs_, [&](const auto &job) { return job->id() == id; });
}

bool SimpleNotificationManager::hasNotifications() {
    bool flag = false;
    {
        std::lock_guard lock(mutex_);
        flag = hasNewNotifications_;
    }
    logger_.trace(std::string("hasNotifications received: ") + (flag ? "true" : "false"));
    return flag;
}

std::vector<std::shared_ptr<ViewerInfoJobItem>> SimpleNotificationManager::infoJobs() const {
    std::lock_guard lock(mutex_);
    return infoJobs_;
}

} // namespace viewer
