// The print actions of NotificationManager (declared in viewer/NotificationManager.h).
#include "viewer/notifications/NotificationManager.h"

#include "viewer/IViewerManager.h"
#include "viewer/IViewerUtility.h"
#include "viewer/ViewerInfoJobItem.h"

#include "protocols/JobItem.h"
#include "protocols/PrintJobItem.h"
#include "protocols/Printer.h"

#include "platform/async/MainThread.h"
#include "platform/async/Spawn.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/Error.h"
#include "platform/ui/PdfDocument.h"
#include "platform/ui/PrintInfo.h"
#include "platform/ui/PrintOperation.h"

#include <chrono>
#include <exception>

namespace viewer {

namespace {

enum class PrintKind { download, print, discard };

} // namespace

// Accepts a job only when a viewer manager is present and printing is permitted. A refused job is
// logged and dropped: it is not stored and raises no card.
void NotificationManager::addPrintJob(const std::shared_ptr<protocols::PrintJobItem> &item) {
    auto manager = viewerManager();
    if (!manager) {
        logger_.error("ViewerManager is nil. Cannot print the job.");
        return;
    }
    if (!manager->getPrinterPermissions()) {
        logger_.error("Print is not allowed in the User config.");
        return;
    }
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        printJobItems_[item->id()] = item;
        // Read under the same lock as the insert, so the logged number matches this change.
        // Replacing a job with the same id leaves the count as it was.
        count = printJobItems_.size();
    }
    logger_.info([&] {
        return "Adding a new print job item with resource id as " + item->id() +
               ". Current number of pending print jobs are: " + std::to_string(count);
    });
    onNotificationAdded();
}

// Called by the tasks below once a job is settled. An id already gone is harmless: nothing is
// erased and the count is logged unchanged.
void NotificationManager::removePrintJob(const std::string &id) {
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        printJobItems_.erase(id);
        count = printJobItems_.size();
    }
    logger_.info([&] {
        return "Removed print job id " + id + ". Remaining number of print jobs are: " + std::to_string(count);
    });
}

// Common gate for download, print and discard: null means the reason has been logged and the
// caller must stop. Permission is asked for again here, not just when the job arrived, so the
// answer in force at the time of the action counts.
std::shared_ptr<protocols::Printer> NotificationManager::printerForAction() {
    auto manager = viewerManager();
    auto printer = manager ? manager->getPrinter() : nullptr;
    if (!printer) {
        logger_.error("ViewerManager or Printer is nil. Cannot print the job.");
        return nullptr;
    }
    // The manager can't be null here, since a printer was obtained through it.
    if (!manager->getPrinterPermissions()) {
        logger_.error("Print is not allowed in the User config.");
        return nullptr;
    }
    return printer;
}

// Shows a failure to the user as an info job with a warning tag.
void NotificationManager::addErrorJob(const std::string &message) {
    std::string id;
    {
        std::lock_guard lock(mutex_);
        // The counter is raised under the lock, so tasks failing at the same moment get different
        // ids, such as print-error-1 and print-error-2, and neither card replaces the other. The
        // lock ends before addInfoJob, which takes it again.
        id = "print-error-" + std::to_string(++errorJobs_);
    }
    addInfoJob(std::make_shared<ViewerInfoJobItem>(
        id,
        "Error",
        message,
        std::nullopt,
        std::nullopt,
        std::chrono::system_clock::now(),
        std::string(protocols::JobItem::JobIconType_Warning)));
}

namespace {

// Fetches the document for both downloadPrintFile and print; printIt tells them apart. The
// parameters are taken by value because the coroutine goes on after its caller has returned, when
// references to the caller's arguments would dangle. Holding the manager by shared pointer keeps
// it alive until the task ends.
platform::async::Task<void> retrieveTask(
    std::shared_ptr<NotificationManager> manager,
    std::shared_ptr<protocols::Printer> printer,
    std::string id,
    bool printIt,
    platform::logging::Logger logger,
    std::function<void(const std::string &)> reportError) {
    std::optional<std::string> path;
    std::exception_ptr failure;
    try {
        path = co_await printer->retrieveFile(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // After an exception the job stays in the map, so its card is still offered and the action can
    // be tried again.
    if (failure) {
        std::string description = platform::core::describeFailure(failure);
        logger.error([&] { return "Download print cannot be completed due to error " + description; });
        reportError("The printed document could not be retrieved: " + description);
        co_return;
    }
    // The call succeeded but brought no file. A print job is then dropped, while a plain download
    // stays pending.
    if (!path) {
        logger.error("Print operation failed to download file path");
        reportError("The printed document could not be retrieved: no file was received.");
        if (printIt) {
            manager->removePrintJob(id);
        }
        co_return;
    }
    logger.info([&] { return "Print file downloaded successfully " + *path; });
    if (printIt) {
        std::filesystem::path url(*path);
        // Printing uses the UI, so it is handed to the main thread from the executor this task
        // runs on. The closure owns copies of the manager pointer and the path, as the task may
        // finish first.
        platform::async::executeOnMainThread([manager, url] { manager->printDocument(url); });
    }
    // Reached only with a file in hand. The job is removed without waiting for the outcome of
    // printDocument.
    manager->removePrintJob(id);
}

// Follows the same pattern as retrieveTask: values are owned by the coroutine and failures are
// reported through reportError. The job is removed only after the printer has confirmed the
// discard, so a failed one can be repeated.
platform::async::Task<void> discardTask(
    std::shared_ptr<NotificationManager> manager,
    std::shared_ptr<protocols::Printer> printer,
    std::string id,
    platform::logging::Logger logger,
    std::function<void(const std::string &)> reportError) {
    std::exception_ptr failure;
    try {
        co_await printer->discardFile(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::string description = platform::core::describeFailure(failure);
        logger.error([&] { return "Discard print cannot be completed due to error " + description; });
        reportError("The printed document could not be discarded: " + description);
        co_return;
    }
    manager->removePrintJob(id);
}

} // namespace

// Returns as soon as the task is spawned; the result shows up later as a removed job or an error
// card. shared_from_this requires that the manager is owned by a shared pointer, otherwise it
// throws.
void NotificationManager::downloadPrintFile(const std::string &id) {
    auto printer = printerForAction();
    if (!printer) {
        return;
    }
    auto self = shared_from_this();
    auto report = [self](const std::string &message) { self->addErrorJob(message); };
    platform::async::spawn(taskExecutor_, retrieveTask(self, printer, id, false, logger_, report), logger_);
}

// Same path as downloadPrintFile, but true for printIt makes the task pass the file on to
// printDocument.
void NotificationManager::print(const std::string &id) {
    auto printer = printerForAction();
    if (!printer) {
        return;
    }
    auto self = shared_from_this();
    auto report = [self](const std::string &message) { self->addErrorJob(message); };
    platform::async::spawn(taskExecutor_, retrieveTask(self, printer, id, true, logger_, report), logger_);
}

void NotificationManager::discardPrintFile(const std::string &id) {
    auto printer = printerForAction();
    if (!printer) {
        return;
    }
    auto self = shared_from_this();
    // The callback holds the manager strongly, so an error can still be recorded when the task
    // ends long after this call.
    auto report = [self](const std::string &message) { self->addErrorJob(message); };
    platform::async::spawn(taskExecutor_, discardTask(self, printer, id, logger_, report), logger_);
}

// Runs on the main thread, queued there by retrieveTask. Margins are zeroed and the page is
// centred and fitted both ways, so the document's own page layout fills the sheet.
void NotificationManager::printDocument(const std::filesystem::path &url) {
    platform::ui::PrintInfo info = platform::ui::PrintInfo::shared();
    info.leftMargin = 0;
    info.topMargin = 0;
    info.rightMargin = 0;
    info.bottomMargin = 0;
    info.horizontalPagination = platform::ui::PrintInfo::Pagination::fit;
    info.verticalPagination = platform::ui::PrintInfo::Pagination::fit;
    info.horizontallyCentered = true;
    info.verticallyCentered = true;
    auto document = platform::ui::PdfDocument::open(url);
    if (!document) {
        // Only the file name goes into the message, not the directory it was stored in.
        addErrorJob("The printed document is not a readable PDF: " + url.filename().string());
        return;
    }
    auto operation = document->printOperation(info, platform::ui::PdfDocument::ScalingMode::pageScaleNone, false);
    operation->runOperation();
    // Deleted after runOperation has returned, because the document being printed was opened from
    // this file.
    viewerUtility_->deleteFile(url);
}

} // namespace viewer
