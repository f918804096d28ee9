/*
 * Keeps the pending print, file and info jobs in three maps keyed by job id, and turns them into
 * the cards that the popup shows. Storing a job through an add method leads to
 * onNotificationAdded, which raises the unread flag, queues a popup refresh on the main thread and
 * asks the viewer manager to refresh its toolbars; onNotificationShown lowers the flag again. One
 * mutex guards the maps, the flag and the two references set by configure, and it is released
 * before the popup or the viewer manager is called. Until configure has run, jobs are still stored
 * but the popup and toolbar steps are skipped.
 */
#include "viewer/notifications/NotificationManager.h"

#include "viewer/IPopupWindowController.h"
#include "viewer/IViewerManager.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerUtility.h"

#include "protocols/FileJobItem.h"
#include "protocols/PrintJobItem.h"

#include "platform/async/MainThread.h"
#include "platform/async/ThreadPool.h"
#include "platform/foundation/DecimalText.h"
#include "platform/logging/LogManager.h"

#include <charconv>

namespace viewer {

namespace {

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// The shortest text that reads back as |value|, with at least one fractional digit (42.0, 0.5).
std::string progressText(float value) {
    return platform::foundation::shortestDecimal(value);
}

// Fills in just the id and timestamp, so the caller has to set title, message, type and category.
// The id ties a card to its job: popup updates are addressed by it.
NotificationCard baseCard(const protocols::JobItem &job) {
    NotificationCard card;
    card.id = job.id();
    card.timestamp = job.timestamp();
    return card;
}

} // namespace

// Default wiring: a real ViewerUtility, a named logger and the shared thread pool, on which the
// print retrieve and discard tasks run. The other constructor lets a caller supply its own.
NotificationManager::NotificationManager()
    : NotificationManager(
          std::make_shared<ViewerUtility>(),
          platform::logging::getLogger("NotificationManager"),
          platform::async::ThreadPool::shared()) {}

NotificationManager::NotificationManager(
    std::shared_ptr<IViewerUtility> viewerUtility,
    platform::logging::Logger logger,
    platform::async::Executor &taskExecutor)
    : viewerUtility_(std::move(viewerUtility)), logger_(std::move(logger)), taskExecutor_(taskExecutor) {}

// Both collaborators are held weakly, so this object doesn't keep them alive; their owner must do
// that for as long as notifications should reach them.
void NotificationManager::configure(
    const std::shared_ptr<IViewerManager> &viewerManager,
    const std::shared_ptr<IPopupWindowController> &popupWindowController) {
    std::lock_guard lock(mutex_);
    viewerManager_ = viewerManager;
    popupWindowController_ = popupWindowController;
}

// Null before configure, or once the manager's last owner has let go. The returned pointer keeps
// the object alive while the caller uses it, so callers fetch it once and test it rather than
// asking twice. popup() works the same way.
std::shared_ptr<IViewerManager> NotificationManager::viewerManager() const {
    std::lock_guard lock(mutex_);
    return viewerManager_.lock();
}

std::shared_ptr<IPopupWindowController> NotificationManager::popup() const {
    std::lock_guard lock(mutex_);
    return popupWindowController_.lock();
}

// Returns a copy of the map, so the caller can iterate without the lock. The job objects
// themselves are shared with this manager, not copied.
std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> NotificationManager::getPrintJobItems() {
    std::lock_guard lock(mutex_);
    return printJobItems_;
}

int NotificationManager::getPrintJobCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(printJobItems_.size());
}

void NotificationManager::clearAllJobs() {
    {
        // The lock is confined to this block because popup(), called from the closure below, takes
        // the same mutex.
        std::lock_guard lock(mutex_);
        printJobItems_.clear();
        fileJobItems_.clear();
        infoJobItems_.clear();
    }
    // The closure holds a weak reference, so a queued call doesn't prolong the manager's life. The
    // popup is looked up when the closure runs, not when it is queued.
    platform::async::executeOnMainThread([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            if (auto popup = self->popup()) {
                popup->removeAllNotifications();
            }
        }
    });
}

// The item must not be null, since its id is read at once. A job with an id already in the map
// replaces the earlier one, so there is one file card per id.
void NotificationManager::addFileJob(const std::shared_ptr<protocols::FileJobItem> &item) {
    {
        std::lock_guard lock(mutex_);
        fileJobItems_[item->id()] = item;
    }
    // Called after the block above has released the mutex, because onNotificationAdded locks it
    // again.
    onNotificationAdded();
}

// Stores the new state, then patches the existing card instead of refreshing the column, and
// leaves the unread flag alone. An id not yet in the map is inserted. Without a popup the stored
// item is still up to date for the next getNotificationCards.
void NotificationManager::updateFileJob(const std::shared_ptr<protocols::FileJobItem> &item) {
    {
        std::lock_guard lock(mutex_);
        fileJobItems_[item->id()] = item;
    }
    auto popup = this->popup();
    if (!popup) {
        return;
    }
    switch (item->fileState()) {
        // A started transfer is stored above but sends no change to the popup.
        case protocols::ProtocolFileState::started:
            return;
        case protocols::ProtocolFileState::inProgress: {
            // Id and progress are read now and copied into the closure, so the popup gets the
            // value from this call even if the item changes before the main thread gets to it.
            double progress = item->progress();
            platform::async::executeOnMainThread(
                [popup, id = item->id(), progress] { popup->updateProgress(id, progress); });
            return;
        }
        case protocols::ProtocolFileState::completed:
        case protocols::ProtocolFileState::failed: {
            // A finished transfer changes its card in place, whatever the removed mark says.
            auto card = fileCard(*item, false);
            // The card is captured by value and the popup by shared pointer, so both outlive this
            // call until the main thread has used them.
            platform::async::executeOnMainThread([popup, card] { popup->updateNotification(card.id, card); });
            return;
        }
    }
}

void NotificationManager::addInfoJob(const std::shared_ptr<ViewerInfoJobItem> &item) {
    {
        std::lock_guard lock(mutex_);
        infoJobItems_[item->id()] = item;
    }
    onNotificationAdded();
}

// Drops the stored job; an unknown id erases nothing and is logged just the same. The popup isn't
// told here, so a card already on screen is not touched by this call.
void NotificationManager::removeInfoJob(const std::string &id) {
    {
        std::lock_guard lock(mutex_);
        infoJobItems_.erase(id);
    }
    logger_.info([&] { return "Removed info job id " + id + "."; });
}

// Builds the card for one transfer from its direction and state. With honourRemoved set, a
// completed download whose file is marked removed gets the attention card instead of the success
// card; the other states ignore the flag. For example, a download of a.pdf at progress 42 gives
// the title "File download" and the message "File download in progress for file a.pdf. Progress:
// 42.0".
NotificationCard NotificationManager::fileCard(const protocols::FileJobItem &job, bool honourRemoved) {
    using protocols::ProtocolFileState;
    NotificationCard card = baseCard(job);
    bool download = job.fileType() == protocols::ProtocolFileType::download;
    // The word is spliced into titles and messages, and must take a plain "ed" ending: the
    // completed title becomes "File downloaded successfully" or "File uploaded successfully".
    std::string x = download ? "download" : "upload";
    const std::string &n = job.fileName();
    card.fileName = n;
    switch (job.fileState()) {
        case ProtocolFileState::started:
            card.title = "File " + x;
            card.message = "File " + x + " started for file " + n;
            card.type = NotificationType::info;
            card.category = NotificationCategory::progress;
            break;
        case ProtocolFileState::inProgress:
            card.title = "File " + x;
            card.message = "File " + x + " in progress for file " + n + ". Progress: " + progressText(job.progress());
            card.type = NotificationType::info;
            card.category = NotificationCategory::progress;
            // Set for this state alone; in the other states the card carries no progress value
            // from the job.
            card.progressValue = job.progress();
            break;
        case ProtocolFileState::completed:
            // The file is gone, so the card offers dismiss but neither openFile nor openInFolder.
            // An upload with the mark falls through to the ordinary success card below.
            if (honourRemoved && job.isFileRemoved() && download) {
                card.title = "File downloaded successfully (File removed)";
                card.message = "File download successful for file " + n;
                card.type = NotificationType::attention;
                card.category = NotificationCategory::flashbar;
                card.actions = {NotificationActionType::dismiss};
                break;
            }
            card.title = "File " + x + "ed successfully";
            card.message = "File " + x + " successful for file " + n;
            card.type = NotificationType::success;
            card.category = NotificationCategory::flashbar;
            if (download) {
                // Opening makes sense for a file that was just saved locally; a finished upload
                // can only be dismissed.
                card.actions = {
                    NotificationActionType::openFile,
                    NotificationActionType::openInFolder,
                    NotificationActionType::dismiss};
            } else {
                card.actions = {NotificationActionType::dismiss};
            }
            break;
        case ProtocolFileState::failed:
            card.title = "File " + x + " failed";
            card.message = "File " + x + " failed for file " + n;
            card.type = NotificationType::error;
            card.category = NotificationCategory::alert;
            card.actions = {NotificationActionType::dismiss};
            break;
    }
    return card;
}

// Builds the full list anew on each call: print jobs first, then files, then infos. Within each
// group the order is that of the ids as text, because the maps are sorted by key, and not that of
// the timestamps. So "print-error-10" comes before "print-error-2".
std::vector<NotificationCard> NotificationManager::getNotificationCards() {
    std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> prints;
    std::map<std::string, std::shared_ptr<protocols::FileJobItem>> files;
    std::map<std::string, std::shared_ptr<ViewerInfoJobItem>> infos;
    {
        // The maps are copied under the lock and the cards built after it is released, so other
        // threads can add or remove jobs meanwhile. The copied shared pointers keep each job alive
        // even if it is removed during the loops.
        std::lock_guard lock(mutex_);
        prints = printJobItems_;
        files = fileJobItems_;
        infos = infoJobItems_;
    }
    std::vector<NotificationCard> cards;
    for (const auto &[id, job] : prints) {
        NotificationCard card = baseCard(*job);
        card.title = "Print Item Received";
        card.message = "Mivo Printer print job received";
        card.type = NotificationType::info;
        card.category = NotificationCategory::flashbar;
        card.actions = {
            NotificationActionType::print, NotificationActionType::download, NotificationActionType::discard};
        cards.push_back(std::move(card));
    }
    for (const auto &[id, job] : files) {
        cards.push_back(fileCard(*job));
    }
    for (const auto &[id, job] : infos) {
        NotificationCard card = baseCard(*job);
        card.title = job->title();
        card.message = job->message();
        // Only the presence of the flag counts, not its value.
        if (job->showTimer() && job->timerSeconds()) {
            // A job with a timer yields two cards under the same id: this countdown first, then
            // the alert. With timerSeconds at 90, the first is a warning of category dynamicText
            // carrying 90, and the second has the same title and message but no timer. The copy
            // must be taken before type and category are set for the alert.
            NotificationCard countdown = card;
            countdown.type = NotificationType::warning;
            countdown.category = NotificationCategory::dynamicText;
            countdown.timerSeconds = *job->timerSeconds();
            cards.push_back(std::move(countdown));
        }
        // The Info tag gives an info card; a job with another tag is shown as a warning.
        card.type = job->jobTag() == std::string(protocols::JobItem::JobIconType_Info) ? NotificationType::info
                                                                                       : NotificationType::warning;
        card.category = NotificationCategory::alert;
        cards.push_back(std::move(card));
    }
    return cards;
}

// Removes the stored job without telling the popup; the card is left out the next time
// getNotificationCards is called.
void NotificationManager::removeFileJob(const std::string &id) {
    std::lock_guard lock(mutex_);
    fileJobItems_.erase(id);
}

// Tries all three maps, so the caller needn't know which kind of job the id belongs to. Erasing an
// absent id does nothing, but an id present in more than one map is removed from each.
void NotificationManager::removeJob(const std::string &id) {
    std::lock_guard lock(mutex_);
    printJobItems_.erase(id);
    fileJobItems_.erase(id);
    infoJobItems_.erase(id);
}

// Reading the flag doesn't clear it; that is left to onNotificationShown.
bool NotificationManager::hasNotifications() {
    bool unread = false;
    {
        std::lock_guard lock(mutex_);
        unread = hasNewNotifications_;
    }
    logger_.trace([&] { return "hasNotifications received: " + boolText(unread); });
    return unread;
}

// Must be called without the mutex held. The earlier flag value is kept just for the trace line.
void NotificationManager::onNotificationAdded() {
    bool before = false;
    {
        std::lock_guard lock(mutex_);
        before = hasNewNotifications_;
        // Raised before the toolbar refresh is requested below, so a toolbar that asks
        // hasNotifications in response sees the new state.
        hasNewNotifications_ = true;
    }
    logger_.trace([&] { return "onNotificationAdded received " + boolText(before); });
    platform::async::executeOnMainThread([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            if (auto popup = self->popup()) {
                popup->refreshNotifications();
            }
        }
    });
    if (auto manager = viewerManager()) {
        manager->refreshToolbarsOnMainThread();
    }
}

// PopupWindowController calls this at the end of show(). The flag drops before the toolbars are
// refreshed, so they no longer find anything unread; the jobs themselves stay stored.
void NotificationManager::onNotificationShown() {
    bool before = false;
    {
        std::lock_guard lock(mutex_);
        before = hasNewNotifications_;
        hasNewNotifications_ = false;
    }
    logger_.trace([&] { return "onNotificationShown received " + boolText(before); });
    if (auto manager = viewerManager()) {
        manager->refreshToolbarsOnMainThread();
    }
}

// Marks the stored job and replaces its card in the popup, without raising the unread flag. An
// unknown id is logged as an error and changes nothing.
void NotificationManager::setFileNotificationAsRemoved(const std::string &notificationId) {
    std::shared_ptr<protocols::FileJobItem> job;
    {
        std::lock_guard lock(mutex_);
        auto found = fileJobItems_.find(notificationId);
        if (found != fileJobItems_.end()) {
            // The pointer is copied out so the job can be used after the lock is released, even if
            // another thread removes it from the map. The mark stays on the job, where fileCard
            // reads it when honourRemoved is set.
            job = found->second;
            job->setFileRemoved(true);
        }
    }
    if (!job) {
        logger_.error("Job item is nil");
        return;
    }
    // An upload keeps the mark but gets no new card: the removed wording exists for downloads
    // alone.
    if (job->fileType() != protocols::ProtocolFileType::download) {
        logger_.warning("Job not download type. Ignoring notification update");
        return;
    }
    NotificationCard card = baseCard(*job);
    card.title = "File downloaded successfully (File removed)";
    card.message = "File download successful for file " + job->fileName();
    card.type = NotificationType::attention;
    card.category = NotificationCategory::flashbar;
    card.actions = {NotificationActionType::dismiss};
    card.fileName = job->fileName();
    if (auto popup = this->popup()) {
        platform::async::executeOnMainThread([popup, card] { popup->updateNotification(card.id, card); });
    }
}

} // namespace viewer
