#pragma once

#include <memory>
#include <string>

namespace protocols {
class PrintJobItem;
}

namespace viewer {

class IPopupWindowController;
class IViewerManager;
class ViewerInfoJobItem;

// The viewer's store of notification jobs. Main thread, except where the viewer's protocol callbacks add jobs.
class INotificationManager {
public:
    virtual ~INotificationManager() = default;
    virtual void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<IPopupWindowController> &popupWindowController) = 0;
    virtual void addPrintJob(const std::shared_ptr<protocols::PrintJobItem> &item) = 0;
    // Empties every job list and has the popup clear its cards.
    virtual void clearAllJobs() = 0;
    virtual void addInfoJob(const std::shared_ptr<ViewerInfoJobItem> &item) = 0;
    // An absent id removes nothing.
    virtual void removeInfoJob(const std::string &id) = 0;
    // Whether there are entries the user has not looked at.
    [[nodiscard]] virtual bool hasNotifications() = 0;
};

} // namespace viewer
