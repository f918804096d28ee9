#pragma once

#include "viewer/INotificationManager.h"

#include "platform/logging/Logger.h"

#include <memory>
#include <mutex>
#include <vector>

namespace viewer {

// The notification store the viewer factory makes until the full one arrives: information and print jobs kept in
// order, an unread flag set by every new job. There is no list window; clearing tells the popup. Any thread.
class SimpleNotificationManager final : public INotificationManager {
public:
    SimpleNotificationManager();
    explicit SimpleNotificationManager(platform::logging::Logger logger);

    // Both are held weakly: the viewer manager owns this manager and the popup.
    void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<IPopupWindowController> &popupWindowController) override;
    void addPrintJob(const std::shared_ptr<protocols::PrintJobItem> &item) override;
    void clearAllJobs() override;
    void addInfoJob(const std::shared_ptr<ViewerInfoJobItem> &item) override;
    void removeInfoJob(const std::string &id) override;
    [[nodiscard]] bool hasNotifications() override;

    [[nodiscard]] std::vector<std::shared_ptr<ViewerInfoJobItem>> infoJobs() const;
    [[nodiscard]] std::shared_ptr<IViewerManager> viewerManager() const { return viewerManager_.lock(); }
    [[nodiscard]] std::shared_ptr<IPopupWindowController> popupWindowController() const { return popup_.lock(); }

private:
    platform::logging::Logger logger_;
    std::weak_ptr<IViewerManager> viewerManager_;
    std::weak_ptr<IPopupWindowController> popup_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ViewerInfoJobItem>> infoJobs_;
    std::vector<std::shared_ptr<protocols::PrintJobItem>> printJobs_;
    bool hasNewNotifications_ = false;
};

} // namespace viewer
