// The file table's downloads, uploads and deletions (FileStorageManagerViewController.h).
#include "viewer/filestorage/FileStorageManagerViewController.h"

#include "viewer/INotificationManager.h"
#include "viewer/IViewerManager.h"

#include "protocols/FileJobItem.h"
#include "protocols/FileStorage.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/MainThread.h"
#include "platform/async/Spawn.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Uuid.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <filesystem>

namespace viewer {

namespace {

using protocols::FileJobItem;
using protocols::ProtocolFileState;
using protocols::ProtocolFileType;

// The 128-bit type is not part of ISO C++; __extension__ keeps pedantic compilers from warning
// about it.
__extension__ using Wide = unsigned __int128;

// 100 times |done| over |total| in whole percent, without overflow.
std::uint64_t percentage(std::uint64_t done, std::uint64_t total) {
    // Multiplying first keeps the precision: 1 of 3 gives 100 / 3 = 33, where dividing first would
    // give 0. In 64 bits the product would overflow for counts above about 1.8e17. The total must
    // not be zero, which both progress callbacks check beforehand.
    return static_cast<std::uint64_t>((static_cast<Wide>(done) * 100) / total);
}

std::string percentText(std::uint64_t percent) {
    char text[32];
    // The value is already whole, so the decimal is a zero, as in "33.0". The longest result has
    // 20 digits plus ".0" and the terminator, which fits in 32 bytes.
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(percent));
    return text;
}

// One transfer's reports: made on the main thread, where every report of it is made, in the order the library gave
// its progress; none after the final one.
struct Transfer {
    std::shared_ptr<INotificationManager> notifications;
    // Drawn once per transfer and put into each report, so that the updates reach the job that the
    // first report added.
    std::string id = platform::foundation::Uuid::random().uuidString();
    std::string fileName;
    // Has no default, so it must be set before the first report, as the download and the upload
    // both do.
    ProtocolFileType type;
    // Progress is queued to the main thread and can run after the outcome is known; the queued
    // closures check this flag and then do nothing.
    bool finished = false;
    std::uint64_t done = 0;

    void report(ProtocolFileState state, float progress, const std::string &name) {
        // Without a notification manager the transfer still runs, only unreported.
        if (notifications) {
            auto job = std::make_shared<FileJobItem>(id, name, type, state, std::chrono::system_clock::now(), progress);
            // Only the started state adds a job, so it has to be reported before the others, which
            // update the job with the same id.
            if (state == ProtocolFileState::started) {
                notifications->addFileJob(job);
            } else {
                notifications->updateFileJob(job);
            }
        }
    }
    void report(ProtocolFileState state, float progress) { report(state, progress, fileName); }
    void finish(ProtocolFileState state, const std::string &name) {
        // Set before the final report, so nothing can follow it. The progress passed there is 0,
        // and the state alone tells how the transfer ended.
        finished = true;
        report(state, 0, name);
    }
};

} // namespace

// Also used by startRename(). The values are given by position and must follow the order of the
// target's fields. Anything that is not a directory is passed on as a file.
platform::mivo::FilestorageItem FileStorageManagerViewController::makeFilestorageItem(const Item &item) {
    return {
        item.itemType() == protocols::ProtocolStorageItemType::Directory ? platform::mivo::FilestorageItem::kFolder
                                                                         : platform::mivo::FilestorageItem::kFile,
        item.path(),
        item.mimeType(),
        item.lastModifiedDate(),
        item.size()};
}

void FileStorageManagerViewController::downloadFile(const Item &item) {
    auto weak = weakSelf();
    auto logger = logger_;
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [weak, item, logger]() -> platform::async::Task<void> {
            // The strong pointers are needed only to collect the storage and the notification
            // manager. They are released before the download is awaited, so a long transfer keeps
            // neither the controller nor the viewer manager alive.
            auto self = weak.lock();
            auto manager = self ? self->viewerManager_.lock() : nullptr;
            auto storage = manager ? manager->getFileStorage() : nullptr;
            if (!storage) {
                logger.error("Error: viewerManager or fileStorage not initialized");
                co_return;
            }
            auto transfer = std::make_shared<Transfer>();
            transfer->notifications = self->notificationManager_;
            transfer->fileName = item.path();
            transfer->type = ProtocolFileType::download;
            self.reset();
            manager.reset();
            // Reported before the storage is called, so the job exists by the time progress
            // arrives for it.
            transfer->report(ProtocolFileState::started, 0);
            const std::string path = item.path();
            auto progress = [transfer, logger, path](std::uint64_t received, std::uint64_t total) {
                // The library's thread: the report goes to the main thread, behind the earlier ones.
                platform::async::executeOnMainThread([transfer, logger, path, received, total] {
                    if (transfer->finished) {
                        return;
                    }
                    // Guards the division in percentage(), which has no check of its own.
                    if (total == 0) {
                        logger.warning("Received fileSize less than equal to zero for file: " + path);
                        return;
                    }
                    // 512 of 2048 bytes gives 25, logged as "25.0".
                    const auto percent = percentage(received, total);
                    logger.debug([&] {
                        return "Downloaded " + std::to_string(received) + " bytes out of " + std::to_string(total) +
                               " bytes. Progress: " + percentText(percent);
                    });
                    transfer->report(ProtocolFileState::inProgress, static_cast<float>(percent));
                });
            };
            std::string local;
            std::exception_ptr failure;
            try {
                local = co_await storage->downloadFile(makeFilestorageItem(item), progress);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                logger.error(
                    "Error while calling download for item: " + path +
                    ". Error: " + platform::core::describeFailure(failure));
                // A failed download has no local file, so the job keeps the storage path as its
                // name.
                transfer->finish(ProtocolFileState::failed, path);
                co_return;
            }
            // The card opens the file by the name the library gave it in the downloads folder.
            const std::string name = std::filesystem::path(local).filename().string();
            // A local path ending in "a (1).txt" gives that name, even if the stored file is
            // "a.txt". The storage path stands in when the local path has no file name.
            transfer->finish(ProtocolFileState::completed, name.empty() ? path : name);
        },
        logger_);
}

// Follows the same pattern as downloadFile() but creates no job: success is silent, and a failure
// is logged and shown as a notification.
void FileStorageManagerViewController::deleteFile(const Item &item) {
    auto weak = weakSelf();
    auto logger = logger_;
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [weak, item, logger]() -> platform::async::Task<void> {
            auto self = weak.lock();
            auto manager = self ? self->viewerManager_.lock() : nullptr;
            auto storage = manager ? manager->getFileStorage() : nullptr;
            if (!storage) {
                logger.error("Error: viewerManager or fileStorage not initialized");
                co_return;
            }
            // Kept apart from the controller, so a failure can still be shown after the controller
            // has gone, yet without keeping the manager alive while the deletion runs.
            std::weak_ptr<IViewerManager> weakManager = manager;
            self.reset();
            manager.reset();
            std::exception_ptr failure;
            try {
                co_await storage->deleteFile(makeFilestorageItem(item));
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                co_return;
            }
            logger.error(
                "Error while calling delete for item: " + item.path() +
                ". Error: " + platform::core::describeFailure(failure));
            // The manager is locked when the closure runs, not when it is queued, and the message
            // is dropped if it no longer exists.
            platform::async::executeOnMainThread([weakManager, path = item.path()] {
                if (auto m = weakManager.lock()) {
                    m->showInfoNotification("Error", "Error while calling delete for item: " + path);
                }
            });
        },
        logger_);
}

void FileStorageManagerViewController::showOpenPanel() {
    // The panel is a sheet and needs a window to hang from, so a view that is not loaded or not in
    // a window stops here.
    platform::ui::Window *window = isViewLoaded() ? view()->window() : nullptr;
    if (window == nullptr) {
        logger_.warning("Error loading FilePanel. Window is nil");
        return;
    }
    platform::ui::OpenPanel panel;
    panel.allowsMultipleSelection = true;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    auto weak = weakSelf();
    panel.beginSheetModal(
        *window, [weak](platform::ui::OpenPanel::Response response, std::vector<std::filesystem::path> files) {
            auto self = weak.lock();
            // Cancelling the panel, or the controller going away while it is open, uploads
            // nothing.
            if (!self || response != platform::ui::OpenPanel::Response::ok) {
                return;
            }
            std::vector<std::string> paths;
            for (const auto &file : files) {
                paths.push_back(file.string());
            }
            self->upload(std::move(paths));
        });
}

// All the files go up as one transfer with a single job, so they succeed or fail together in what
// the user sees. The storage is checked before the task starts and then held by it.
void FileStorageManagerViewController::upload(std::vector<std::string> paths) {
    auto manager = viewerManager_.lock();
    auto storage = manager ? manager->getFileStorage() : nullptr;
    if (!storage) {
        logger_.error("Error: viewerManager or fileStorage not initialized");
        return;
    }
    auto weak = weakSelf();
    auto logger = logger_;
    auto notifications = notificationManager_;
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [weak, storage, notifications, paths, logger]() -> platform::async::Task<void> {
            auto self = weak.lock();
            if (!self) {
                co_return;
            }
            // Copied before the await, so browsing to another folder during the upload does not
            // change where the files go.
            const std::string destination = self->currentFolder_;
            self.reset();
            auto transfer = std::make_shared<Transfer>();
            transfer->notifications = notifications;
            // Three files give "(3) files", used as the job's name from start to finish.
            transfer->fileName = "(" + std::to_string(paths.size()) + ") files";
            transfer->type = ProtocolFileType::upload;
            transfer->report(ProtocolFileState::started, 0);
            // The storage reports the bytes of all the files sent so far; the total is kept with the transfer.
            auto progress = [transfer, logger](std::uint64_t sent, std::uint64_t total) {
                platform::async::executeOnMainThread([transfer, logger, sent, total] {
                    if (transfer->finished) {
                        return;
                    }
                    if (total == 0) {
                        logger.warning("Received fileSize less than equal to zero for uploaded files");
                        return;
                    }
                    // Keeps the progress from running backwards: if 400 of 1000 is followed by 300
                    // of 1000, the report stays at 40 percent.
                    transfer->done = std::max(transfer->done, sent);
                    const auto percent = percentage(transfer->done, total);
                    logger.debug([&] {
                        return "Uploaded " + std::to_string(transfer->done) + " bytes out of " + std::to_string(total) +
                               " bytes. Progress: " + percentText(percent);
                    });
                    transfer->report(ProtocolFileState::inProgress, static_cast<float>(percent));
                });
            };
            std::exception_ptr failure;
            try {
                // A single call takes all the paths, so an exception marks the whole job as
                // failed, whichever file caused it.
                co_await storage->uploadFiles(paths, destination, progress);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                logger.error("Error while calling uploading files. Error: " + platform::core::describeFailure(failure));
                transfer->finish(ProtocolFileState::failed, transfer->fileName);
                co_return;
            }
            transfer->finish(ProtocolFileState::completed, transfer->fileName);
            // Refreshes the folder on display, which need not be the destination any more. If the
            // controller has gone, the completed report above has still been made.
            if (auto s = weak.lock()) {
                s->startListing(s->currentFolder_, true);
            }
        },
        logger_);
}

} // namespace viewer
