#pragma once

#include "viewer/INotificationManager.h"

#include "platform/async/Executor.h"
#include "platform/logging/Logger.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace protocols {
class FileJobItem;
class PrintJobItem;
class Printer;
} // namespace protocols

namespace viewer {

class IViewerUtility;
class ViewerInfoJobItem;

// The viewer's one store of notification jobs: print jobs announced by the remote printer, file transfers of the
// file-storage browser and the viewer's information messages, keyed by id (a second job of an id replaces the
// first). It builds the notification cards on request, pushes card and progress changes into the notification
// box, and keeps the unread flag of the toolbar. One mutex guards the store; it is never held while calling out.
// The popup's operations are handed to the main thread. The print actions (print, download, discard) are in
// NotificationManagerPrintJobs.cpp: their remote work runs as tasks on |taskExecutor|, and each failure also adds
// an information job "Error" saying what failed, since its card is gone by then. Any thread.
class NotificationManager final : public INotificationManager,
                                  public std::enable_shared_from_this<NotificationManager> {
public:
    NotificationManager();
    NotificationManager(
        std::shared_ptr<IViewerUtility> viewerUtility,
        platform::logging::Logger logger,
        platform::async::Executor &taskExecutor);

    void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<IPopupWindowController> &popupWindowController) override;
    [[nodiscard]] std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> getPrintJobItems() override;
    [[nodiscard]] int getPrintJobCount() override;
    void addPrintJob(const std::shared_ptr<protocols::PrintJobItem> &item) override;
    void downloadPrintFile(const std::string &id) override;
    void discardPrintFile(const std::string &id) override;
    void print(const std::string &id) override;
    void clearAllJobs() override;
    void addFileJob(const std::shared_ptr<protocols::FileJobItem> &item) override;
    void updateFileJob(const std::shared_ptr<protocols::FileJobItem> &item) override;
    void addInfoJob(const std::shared_ptr<ViewerInfoJobItem> &item) override;
    void removeInfoJob(const std::string &id) override;
    [[nodiscard]] std::vector<NotificationCard> getNotificationCards() override;
    void removeFileJob(const std::string &id) override;
    void removeJob(const std::string &id) override;
    [[nodiscard]] bool hasNotifications() override;
    void onNotificationShown() override;
    void setFileNotificationAsRemoved(const std::string &notificationId) override;

    void onNotificationAdded();
    void removePrintJob(const std::string &id);
    // Prints the PDF at |url| with a copy of the shared print settings (no margins, fit to the page, centred),
    // then deletes the file, printed or cancelled. A file that is no PDF is kept. Main thread only.
    void printDocument(const std::filesystem::path &url);

    // The card of a file job as it stands (the "File removed" form for a removed download).
    [[nodiscard]] static NotificationCard fileCard(const protocols::FileJobItem &job, bool honourRemoved = true);

private:
    struct PrintAction;

    [[nodiscard]] std::shared_ptr<IViewerManager> viewerManager() const;
    [[nodiscard]] std::shared_ptr<IPopupWindowController> popup() const;
    void addErrorJob(const std::string &message);
    // The printer of the session when the action may run; logs and answers none otherwise.
    [[nodiscard]] std::shared_ptr<protocols::Printer> printerForAction();

    std::shared_ptr<IViewerUtility> viewerUtility_;
    platform::logging::Logger logger_;
    platform::async::Executor &taskExecutor_;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> printJobItems_;
    std::map<std::string, std::shared_ptr<protocols::FileJobItem>> fileJobItems_;
    std::map<std::string, std::shared_ptr<ViewerInfoJobItem>> infoJobItems_;
    std::weak_ptr<IViewerManager> viewerManager_;
    std::weak_ptr<IPopupWindowController> popupWindowController_;
    bool hasNewNotifications_ = false;
    std::uint64_t errorJobs_ = 0;
};

} // namespace viewer
