#pragma once

#include "viewer/NotificationCard.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace protocols {
class FileJobItem;
class PrintJobItem;
} // namespace protocols

namespace viewer {

class IPopupWindowController;
class IViewerManager;
class ViewerInfoJobItem;

// The viewer's store of notification jobs (print, file and information jobs, keyed by id) and the unread flag of
// the toolbar. Any thread: the store is serialised inside; what reaches the notification box is handed to the
// main thread.
class INotificationManager {
public:
    virtual ~INotificationManager() = default;
    virtual void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<IPopupWindowController> &popupWindowController) = 0;
    [[nodiscard]] virtual std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> getPrintJobItems() = 0;
    [[nodiscard]] virtual int getPrintJobCount() = 0;
    virtual void addPrintJob(const std::shared_ptr<protocols::PrintJobItem> &item) = 0;
    // The three print actions return at once; their work goes on in a task.
    virtual void downloadPrintFile(const std::string &id) = 0;
    virtual void discardPrintFile(const std::string &id) = 0;
    virtual void print(const std::string &id) = 0;
    // Empties every job list and has the popup clear its cards.
    virtual void clearAllJobs() = 0;
    virtual void addFileJob(const std::shared_ptr<protocols::FileJobItem> &item) = 0;
    virtual void updateFileJob(const std::shared_ptr<protocols::FileJobItem> &item) = 0;
    virtual void addInfoJob(const std::shared_ptr<ViewerInfoJobItem> &item) = 0;
    // An absent id removes nothing.
    virtual void removeInfoJob(const std::string &id) = 0;
    // Print cards, then file cards, then information cards; nothing stored.
    [[nodiscard]] virtual std::vector<NotificationCard> getNotificationCards() = 0;
    virtual void removeFileJob(const std::string &id) = 0;
    // From the print, file and information jobs alike.
    virtual void removeJob(const std::string &id) = 0;
    // Whether there are entries the user has not looked at.
    [[nodiscard]] virtual bool hasNotifications() = 0;
    virtual void onNotificationShown() = 0;
    // A downloaded file that is gone: its card becomes the "File removed" one.
    virtual void setFileNotificationAsRemoved(const std::string &notificationId) = 0;
};

} // namespace viewer
