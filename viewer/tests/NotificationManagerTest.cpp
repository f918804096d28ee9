/*
 * Checks the store of job notifications: print, file and information jobs go in, a list of display
 * cards comes out, and a popup and a toolbar are told of changes. On the main thread, adding and
 * updating take effect before the call returns, while print actions finish later and are awaited
 * by pumping the main loop. Fakes script the printer's answers and record what reaches the popup,
 * the log and the file deletion. A manager has to be configured with a viewer manager before it
 * accepts print jobs.
 */
#include "viewer/notifications/NotificationManager.h"

#include "viewer/IViewerUtility.h"
#include "viewer/ViewerInfoJobItem.h"

#include "support/FakePrinter.h"
#include "support/FakeViewerWindows.h"
#include "support/PdfWriter.h"

#include "protocols/FileJobItem.h"
#include "protocols/PrintJobItem.h"

#include "platform/async/MainThread.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/PrintOperation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace viewer::notificationmanagertest {

using namespace viewer::testsupport;
using platform::logging::Level;
using protocols::FileJobItem;
using protocols::ProtocolFileState;
using protocols::ProtocolFileType;
namespace ui = platform::ui;
using Clock = std::chrono::system_clock;

// Records the files it was asked to delete, and deletes them.
class RecordingUtility final : public IViewerUtility {
public:
    // Paths in the order of the requests; a test that waits for a deletion has to clear it before
    // the next round.
    std::vector<std::filesystem::path> deleted;
    bool open(const std::filesystem::path &) override { return true; }
    bool openFolder(const std::filesystem::path &) override { return true; }
    // The path is recorded first, so a request counts even when the file is already gone;
    // std::filesystem::remove then just returns false and throws for real file-system errors.
    void deleteFile(const std::filesystem::path &url) override {
        deleted.push_back(url);
        std::filesystem::remove(url);
    }
};

// A popup that records what reaches it, and on which thread.
class ThreadRecordingPopup final : public FakePopupWindowController {
public:
    // Taken when the popup is built, so the popup has to be created on the main thread, as the
    // fixture does.
    std::thread::id main = std::this_thread::get_id();
    // Atomic because wrong-thread calls could arrive from several threads at once.
    std::atomic<int> offMain{0};
    // The base class keeps its calls as text; whole cards are kept here so that tests can look at
    // titles, types and actions.
    std::vector<NotificationCard> updates;
    void refreshNotifications() override {
        check();
        FakePopupWindowController::refreshNotifications();
    }
    void updateNotification(const std::string &id, const NotificationCard &card) override {
        check();
        updates.push_back(card);
        FakePopupWindowController::updateNotification(id, card);
    }
    void updateProgress(const std::string &id, double progress) override {
        check();
        FakePopupWindowController::updateProgress(id, progress);
    }
    void removeAllNotifications() override {
        check();
        FakePopupWindowController::removeAllNotifications();
    }
    // Counts instead of failing, since it runs inside the manager's call; the test asserts on the
    // total once its threads are joined.
    void check() {
        if (std::this_thread::get_id() != main) {
            ++offMain;
        }
    }
};

// A fixed base, 50 times 365 days after the epoch, plus the given minutes, so timestamps are the
// same in each run and at(7) is later than at(0).
Clock::time_point at(int minutes) {
    return Clock::time_point{} + std::chrono::hours(24 * 365 * 50) + std::chrono::minutes(minutes);
}

std::shared_ptr<FileJobItem>
fileJob(std::string id, std::string name, ProtocolFileType type, ProtocolFileState state, float progress = 0) {
    return std::make_shared<FileJobItem>(std::move(id), std::move(name), type, state, at(0), progress);
}

std::shared_ptr<ViewerInfoJobItem> infoJob(
    std::string id,
    std::optional<bool> showTimer = std::nullopt,
    std::optional<std::int64_t> seconds = std::nullopt,
    std::optional<std::string> tag = std::nullopt) {
    // std::move(id) is just a cast here: the string is moved from inside make_shared, after the
    // title and message have been built from it.
    return std::make_shared<ViewerInfoJobItem>(
        std::move(id), "Title " + id, "Message " + id, showTimer, seconds, at(0), std::move(tag));
}

class NotificationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        viewerManager->printer = printer;
        manager->configure(viewerManager, popup);
    }
    void TearDown() override {
        // The responder is process-wide, and tests install lambdas that capture their locals by
        // reference; left in place, it would refer to variables that no longer exist.
        ui::PrintOperation::setResponder(nullptr);
        ui::Application::shared().resetForTesting();
    }

    // Waits (pumping the main loop) for a log line.
    bool logged(Level level, const std::string &text) {
        // A matching line that is already in the log ends the wait at once. After 30 seconds
        // without a match the result is false.
        return platform::async::runMainUntil([&] { return log->contains(level, text); }, std::chrono::seconds(30));
    }

    // Null until recordingLogger fills it while manager is being built, so it has to be declared
    // before manager.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<RecordingUtility> utility = std::make_shared<RecordingUtility>();
    std::shared_ptr<NotificationManager> manager = std::make_shared<NotificationManager>(
        utility, ::testsupport::recordingLogger(log), platform::async::ThreadPool::shared());
    std::shared_ptr<ScriptedPrinter> printer = std::make_shared<ScriptedPrinter>();
    std::shared_ptr<NotificationViewerManager> viewerManager = std::make_shared<NotificationViewerManager>();
    std::shared_ptr<ThreadRecordingPopup> popup = std::make_shared<ThreadRecordingPopup>();
    ::testsupport::TempFolder folder;
};

TEST_F(NotificationManagerTest, BuildsOneTableOfCardsFromEveryKindOfJob) {
    struct Row {
        const char *name;
        // Runs on a manager made for this row alone, so ids such as f and i can repeat from row to
        // row.
        std::function<void(NotificationManager &)> add;
        std::vector<std::tuple<std::string, std::string, NotificationType, NotificationCategory>> cards;
        // Compared with the first card only; where a job gives two cards, the second is checked
        // for texts, type, category and timer.
        std::vector<NotificationActionType> firstActions;
    };
    using A = NotificationActionType;
    using T = NotificationType;
    using C = NotificationCategory;
    // Started and in-progress files give progress cards without actions, completed ones flashbar
    // cards, failed ones alerts. An information job can give an extra countdown card, placed
    // before its alert, and this depends on the timer flag being present: a flag of false with 300
    // seconds gives two cards, while 300 seconds without a flag give just the alert.
    const std::vector<Row> rows = {
        {"print job",
         [](NotificationManager &m) { m.addPrintJob(std::make_shared<protocols::PrintJobItem>("r1", at(0))); },
         {{"Print Item Received", "Mivo Printer print job received", T::info, C::flashbar}},
         {A::print, A::download, A::discard}},
        {"download started",
         [](NotificationManager &m) {
             m.addFileJob(fileJob("f", "a.pdf", ProtocolFileType::download, ProtocolFileState::started));
         },
         {{"File download", "File download started for file a.pdf", T::info, C::progress}},
         {}},
        {"upload in progress",
         [](NotificationManager &m) {
             m.addFileJob(fileJob("f", "report.pdf", ProtocolFileType::upload, ProtocolFileState::inProgress, 42.5f));
         },
         {{"File upload", "File upload in progress for file report.pdf. Progress: 42.5", T::info, C::progress}},
         {}},
        {"whole progress keeps a fraction digit",
         [](NotificationManager &m) {
             m.addFileJob(fileJob("f", "b", ProtocolFileType::download, ProtocolFileState::inProgress, 42.0f));
         },
         {{"File download", "File download in progress for file b. Progress: 42.0", T::info, C::progress}},
         {}},
        {"download completed",
         [](NotificationManager &m) {
             m.addFileJob(fileJob("f", "a.pdf", ProtocolFileType::download, ProtocolFileState::completed));
         },
         {{"File downloaded successfully", "File download successful for file a.pdf", T::success, C::flashbar}},
         {A::openFile, A::openInFolder, A::dismiss}},
        {"upload completed",
         [](NotificationManager &m) {
             m.addFileJob(fileJob("f", "a.pdf", ProtocolFileType::upload, ProtocolFileState::completed));
         },
         {{"File uploaded successfully", "File upload successful for file a.pdf", T::success, C::flashbar}},
         {A::dismiss}},
        {"removed download",
         [](NotificationManager &m) {
             auto job = fileJob("f", "a.pdf", ProtocolFileType::download, ProtocolFileState::completed);
             // The mark turns success into attention and takes away the two open actions, which
             // would point at a file that is gone.
             job->setFileRemoved(true);
             m.addFileJob(job);
         },
         {{"File downloaded successfully (File removed)",
           "File download successful for file a.pdf",
           T::attention,
           C::flashbar}},
         {A::dismiss}},
        {"upload failed",
         [](NotificationManager &m) {
             m.addFileJob(fileJob("f", "a.pdf", ProtocolFileType::upload, ProtocolFileState::failed));
         },
         {{"File upload failed", "File upload failed for file a.pdf", T::error, C::alert}},
         {A::dismiss}},
        {"information without timer",
         [](NotificationManager &m) { m.addInfoJob(infoJob("i")); },
         {{"Title i", "Message i", T::warning, C::alert}},
         {}},
        {"information with the info tag",
         [](NotificationManager &m) { m.addInfoJob(infoJob("i", std::nullopt, std::nullopt, "JobIconType_Info")); },
         {{"Title i", "Message i", T::info, C::alert}},
         {}},
        {"timer flag false still counts down",
         [](NotificationManager &m) { m.addInfoJob(infoJob("i", false, 300)); },
         {{"Title i", "Message i", T::warning, C::dynamicText}, {"Title i", "Message i", T::warning, C::alert}},
         {}},
        {"seconds without the flag",
         [](NotificationManager &m) { m.addInfoJob(infoJob("i", std::nullopt, 300)); },
         {{"Title i", "Message i", T::warning, C::alert}},
         {}},
        {"one id twice keeps the second",
         [](NotificationManager &m) {
             // Both jobs carry the id i; the later one replaces the earlier, so one card remains
             // with the later texts.
             m.addInfoJob(infoJob("i"));
             m.addInfoJob(std::make_shared<ViewerInfoJobItem>(
                 "i", "Again", "Second", std::nullopt, std::nullopt, at(1), std::nullopt));
         },
         {{"Again", "Second", T::warning, C::alert}},
         {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto m = std::make_shared<NotificationManager>(
            utility, ::testsupport::recordingLogger(log), platform::async::ThreadPool::shared());
        m->configure(viewerManager, popup);
        row.add(*m);
        auto cards = m->getNotificationCards();
        ASSERT_EQ(cards.size(), row.cards.size());
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const auto &[title, message, type, category] = row.cards[i];
            EXPECT_EQ(cards[i].title, title);
            EXPECT_EQ(cards[i].message, message);
            EXPECT_EQ(cards[i].type, type);
            EXPECT_EQ(cards[i].category, category);
            // The countdown card alone carries the 300 seconds; the alert made from the same job
            // has 0.
            EXPECT_EQ(cards[i].timerSeconds, category == C::dynamicText ? 300 : 0);
        }
        EXPECT_EQ(cards[0].actions, row.firstActions);
    }
}

TEST_F(NotificationManagerTest, OrdersPrintThenFileThenInformationAndCarriesTimestampsAndProgress) {
    // Added in the reverse of the expected order, so the result shows grouping by kind and not by
    // arrival.
    manager->addInfoJob(infoJob("i"));
    manager->addFileJob(
        fileJob("f", "dir/report.pdf", ProtocolFileType::download, ProtocolFileState::inProgress, 42.5f));
    manager->addPrintJob(std::make_shared<protocols::PrintJobItem>("p", at(7)));
    auto cards = manager->getNotificationCards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].id, "p");
    EXPECT_EQ(cards[0].timestamp, at(7));
    EXPECT_EQ(cards[1].id, "f");
    EXPECT_DOUBLE_EQ(cards[1].progressValue, 42.5);
    EXPECT_EQ(cards[1].fileName, "dir/report.pdf");
    EXPECT_EQ(cards[2].id, "i");
    // A manager that was never configured or given a job still answers, with an empty list.
    EXPECT_TRUE(NotificationManager(utility, ::testsupport::recordingLogger(log), platform::async::ThreadPool::shared())
                    .getNotificationCards()
                    .empty());
}

TEST_F(NotificationManagerTest, KeepsTheUnreadFlagUntilTheWindowIsShown) {
    EXPECT_FALSE(manager->hasNotifications());
    // Stores the job f without raising the unread flag; adding the same id afterwards does raise
    // it.
    manager->updateFileJob(fileJob("f", "a", ProtocolFileType::download, ProtocolFileState::started));
    EXPECT_FALSE(manager->hasNotifications()) << "an update is no new notification";
    manager->addFileJob(fileJob("f", "a", ProtocolFileType::download, ProtocolFileState::started));
    EXPECT_TRUE(manager->hasNotifications());
    EXPECT_EQ(viewerManager->toolbarRefreshes, 1);
    // Read without pumping the main loop: a change made on the main thread reaches the popup
    // before the call returns.
    EXPECT_EQ(popup->count("refreshNotifications"), 1);
    manager->removeJob("f");
    manager->clearAllJobs();
    EXPECT_TRUE(manager->hasNotifications()) << "removing jobs leaves the flag";
    EXPECT_EQ(popup->count("removeAllNotifications"), 1);
    manager->onNotificationShown();
    EXPECT_FALSE(manager->hasNotifications());
    // One more than after the add: the removals and the showing together cause a single refresh.
    EXPECT_EQ(viewerManager->toolbarRefreshes, 2);
    manager->addInfoJob(infoJob("i"));
    EXPECT_TRUE(manager->hasNotifications());
    EXPECT_TRUE(log->contains(Level::trace, "hasNotifications received: true"));
    EXPECT_TRUE(log->contains(Level::trace, "onNotificationAdded received false"));
}

TEST_F(NotificationManagerTest, UpdatesAFileJobByItsState) {
    // The started state makes no popup call in an update, whereas adding a started job refreshes
    // the popup.
    manager->updateFileJob(fileJob("f", "a.pdf", ProtocolFileType::download, ProtocolFileState::started));
    EXPECT_TRUE(popup->calls.empty());
    manager->updateFileJob(fileJob("f", "a.pdf", ProtocolFileType::download, ProtocolFileState::inProgress, 12.5f));
    // Progress goes through its own popup call, not a new card; the fake writes the number with
    // six decimals.
    EXPECT_EQ(popup->calls.back(), "updateProgress f 12.500000");
    auto done = fileJob("f", "a.pdf", ProtocolFileType::download, ProtocolFileState::completed);
    // With addFileJob the same mark would give the title ending in (File removed) and a lone
    // dismiss action.
    done->setFileRemoved(true);
    manager->updateFileJob(done);
    ASSERT_EQ(popup->updates.size(), 1u);
    EXPECT_EQ(popup->updates[0].title, "File downloaded successfully") << "the update ignores the removed mark";
    EXPECT_EQ(
        popup->updates[0].actions,
        (std::vector{
            NotificationActionType::openFile, NotificationActionType::openInFolder, NotificationActionType::dismiss}));
    manager->updateFileJob(fileJob("u", "b", ProtocolFileType::upload, ProtocolFileState::completed));
    EXPECT_EQ(popup->updates.back().actions, std::vector{NotificationActionType::dismiss});
    manager->updateFileJob(fileJob("u", "b", ProtocolFileType::upload, ProtocolFileState::failed));
    EXPECT_EQ(popup->updates.back().title, "File upload failed");
    // Jobs f and u were never added, yet both give cards.
    EXPECT_EQ(manager->getNotificationCards().size(), 2u) << "updates store their jobs";
}

TEST_F(NotificationManagerTest, MarksARemovedDownloadOnly) {
    manager->setFileNotificationAsRemoved("none");
    EXPECT_TRUE(log->contains(Level::error, "Job item is nil"));
    manager->addFileJob(fileJob("d", "a.pdf", ProtocolFileType::download, ProtocolFileState::completed));
    manager->addFileJob(fileJob("u", "b.pdf", ProtocolFileType::upload, ProtocolFileState::completed));
    // Changes what the manager holds as well as the popup: the cards read at the end show
    // attention for d.
    manager->setFileNotificationAsRemoved("d");
    ASSERT_EQ(popup->updates.size(), 1u);
    EXPECT_EQ(popup->updates[0].title, "File downloaded successfully (File removed)");
    EXPECT_EQ(popup->updates[0].type, NotificationType::attention);
    EXPECT_EQ(popup->updates[0].fileName, "a.pdf");
    // For an upload the call stops after the warning, so the popup keeps its one update.
    manager->setFileNotificationAsRemoved("u");
    EXPECT_TRUE(log->contains(Level::warning, "Job not download type. Ignoring notification update"));
    EXPECT_EQ(popup->updates.size(), 1u);
    auto cards = manager->getNotificationCards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].type, NotificationType::attention);
    EXPECT_EQ(cards[1].title, "File uploaded successfully") << "an upload keeps its card";
}

TEST_F(NotificationManagerTest, UpdatesFromThreeThreadsReachThePopupOnTheMainThreadNoneLost) {
    constexpr int perThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i) {
                // Thread and index make the id unique, so 3 * 50 jobs must give 150 cards and none
                // may replace another.
                std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                manager->addFileJob(fileJob(id, "a", ProtocolFileType::download, ProtocolFileState::started));
                manager->updateFileJob(fileJob(id, "a", ProtocolFileType::download, ProtocolFileState::inProgress, 50));
                manager->updateFileJob(fileJob(id, "a", ProtocolFileType::download, ProtocolFileState::completed));
            }
        });
    }
    for (auto &thread : threads) {
        // The main thread does not pump while it joins, so the manager must queue its popup calls;
        // waiting for them on the worker would block both sides.
        thread.join();
    }
    // Each job gives one refresh from the add and one card from the completed update, so both
    // totals have to reach 150.
    ASSERT_TRUE(platform::async::runMainUntil([&] {
        return popup->updates.size() == 3 * perThread && popup->count("refreshNotifications") == 3 * perThread;
    }));
    EXPECT_EQ(popup->offMain, 0);
    EXPECT_EQ(manager->getNotificationCards().size(), 3u * perThread);
}

TEST_F(NotificationManagerTest, AcceptsPrintJobsOnlyWhenPrintingIsAllowed) {
    // The permission is asked at each add, so changing it on the same manager takes effect without
    // configuring again.
    viewerManager->printingAllowed = false;
    manager->addPrintJob(std::make_shared<protocols::PrintJobItem>("r", at(0)));
    EXPECT_TRUE(log->contains(Level::error, "Print is not allowed in the User config."));
    EXPECT_EQ(manager->getPrintJobCount(), 0);
    EXPECT_FALSE(manager->hasNotifications());

    viewerManager->printingAllowed = true;
    manager->addPrintJob(std::make_shared<protocols::PrintJobItem>("r", at(0)));
    // The same id replaces the job: the count stays 1, and the info line with that count is
    // written a second time.
    manager->addPrintJob(std::make_shared<protocols::PrintJobItem>("r", at(1)));
    EXPECT_EQ(manager->getPrintJobCount(), 1);
    EXPECT_EQ(
        log->count(
            Level::info,
            "Adding a new print job item with resource id as r. Current number of pending print jobs are: 1"),
        2);

    auto unconfigured = std::make_shared<NotificationManager>(
        utility, ::testsupport::recordingLogger(log), platform::async::ThreadPool::shared());
    unconfigured->addPrintJob(std::make_shared<protocols::PrintJobItem>("r", at(0)));
    EXPECT_TRUE(log->contains(Level::error, "ViewerManager is nil. Cannot print the job."));
    unconfigured->print("r");
    EXPECT_TRUE(log->contains(Level::error, "ViewerManager or Printer is nil. Cannot print the job."));
}

// Joins the messages of the cards titled Error, each closed by a bar, so a second error would show
// up as extra text. An empty result means there is none, which the waits use as their condition.
std::string errorMessages(NotificationManager &manager) {
    std::string messages;
    for (const auto &card : manager.getNotificationCards()) {
        if (card.title == "Error") {
            messages += card.message + "|";
        }
    }
    return messages;
}

TEST_F(NotificationManagerTest, ReportsEachFailedPrintActionInTheLogAndAsAnErrorJob) {
    struct Case {
        const char *name;
        void (NotificationManager::*action)(const std::string &);
        // Holds a path and an error text. With {} the retrieval ends with neither a file nor an
        // error, a case that needs a message of its own.
        ScriptedPrinter::Answer retrieval;
        std::optional<std::string> discardFailure;
        const char *logLine; // error line, or the info line of a success
        // A job stays after a reported error. With neither path nor error, download keeps it while
        // print drops it.
        bool jobKept;
        const char *errorJob; // empty: none
    };
    const Case cases[] = {
        {"download fails",
         &NotificationManager::downloadPrintFile,
         {std::nullopt, "link down"},
         std::nullopt,
         "Download print cannot be completed due to error link down",
         true,
         "The printed document could not be retrieved: link down|"},
        {"download without path",
         &NotificationManager::downloadPrintFile,
         {},
         std::nullopt,
         "Print operation failed to download file path",
         true,
         "The printed document could not be retrieved: no file was received.|"},
        {"print fails",
         &NotificationManager::print,
         {std::nullopt, "gone"},
         std::nullopt,
         "Download print cannot be completed due to error gone",
         true,
         "The printed document could not be retrieved: gone|"},
        {"print without path",
         &NotificationManager::print,
         {},
         std::nullopt,
         "Print operation failed to download file path",
         false,
         "The printed document could not be retrieved: no file was received.|"},
        {"discard fails",
         &NotificationManager::discardPrintFile,
         {},
         std::string("refused"),
         "Discard print cannot be completed due to error refused",
         true,
         "The printed document could not be discarded: refused|"},
        {"discard succeeds",
         &NotificationManager::discardPrintFile,
         {},
         std::nullopt,
         "Removed print job id r. Remaining number of print jobs are: 0",
         false,
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager and printer for each case, so job counts, error cards and printer calls
        // start at zero; the printer is put into the shared viewer manager before configure.
        auto m = std::make_shared<NotificationManager>(
            utility, ::testsupport::recordingLogger(log), platform::async::ThreadPool::shared());
        auto p = std::make_shared<ScriptedPrinter>();
        viewerManager->printer = p;
        m->configure(viewerManager, popup);
        p->scriptRetrieval(c.retrieval);
        p->scriptDiscard(c.discardFailure);
        m->addPrintJob(std::make_shared<protocols::PrintJobItem>("r", at(0)));
        ((*m).*c.action)("r");
        Level level = std::string(c.logLine).starts_with("Removed") ? Level::info : Level::error;
        ASSERT_TRUE(logged(level, c.logLine));
        if (std::string(c.errorJob).empty()) {
            EXPECT_EQ(errorMessages(*m), "");
        } else {
            // The error card is added separately from the log line and may come later, so it is
            // awaited too.
            ASSERT_TRUE(platform::async::runMainUntil([&] { return !errorMessages(*m).empty(); }));
            EXPECT_EQ(errorMessages(*m), c.errorJob);
        }
        // The task's last step may follow its log line.
        EXPECT_TRUE(platform::async::runMainUntil([&] { return m->getPrintJobCount() == (c.jobKept ? 1 : 0); }));
        // One call to the printer per action: a failed retrieval is neither repeated nor followed
        // by a discard.
        EXPECT_EQ(p->calls().size(), 1u);
    }
}

TEST_F(NotificationManagerTest, ContactsThePrinterForAnIdItDoesNotHoldAndNotWhenPrintingIsRefused) {
    // The id was never added; the request still goes to the printer, and removing the missing job
    // leaves the count at 0.
    manager->discardPrintFile("unknown");
    ASSERT_TRUE(logged(Level::info, "Removed print job id unknown. Remaining number of print jobs are: 0"));
    EXPECT_EQ(printer->calls(), std::vector<std::string>{"discardFile unknown"});
    viewerManager->printingAllowed = false;
    manager->print("unknown");
    EXPECT_TRUE(log->contains(Level::error, "Print is not allowed in the User config."));
    manager->clearAllJobs();
    EXPECT_EQ(printer->calls().size(), 1u) << "refused actions and a disconnect tell the remote side nothing";
}

TEST_F(NotificationManagerTest, DownloadKeepsTheRetrievedFileAndPrintDeletesItAfterTheDialog) {
    auto kept = folder.path() / "kept.pdf";
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the download uses it.
    std::ofstream(kept) << "%PDF-1.4";
    printer->scriptRetrieval({kept.string(), std::nullopt});
    manager->addPrintJob(std::make_shared<protocols::PrintJobItem>("r", at(0)));
    manager->downloadPrintFile("r");
    ASSERT_TRUE(logged(Level::info, "Print file downloaded successfully " + kept.string()));
    ASSERT_TRUE(logged(Level::info, "Removed print job id r. Remaining number of print jobs are: 0"));
    // Download removes the job but not the file; deletion belongs to print.
    EXPECT_TRUE(std::filesystem::exists(kept));

    auto notPdf = folder.path() / "note.txt";
    std::ofstream(notPdf) << "plain text";
    int dialogs = 0;
    ui::PrintOperation::setResponder([&](ui::PrintOperation &) {
        // A count of 0 shows that an unreadable document is turned away before the print dialog
        // would open.
        ++dialogs;
        return ui::PrintOperation::Result::cancelled;
    });
    printer->scriptRetrieval({notPdf.string(), std::nullopt});
    // The id r2 was never added as a job, and print still retrieves its file.
    manager->print("r2");
    ASSERT_TRUE(platform::async::runMainUntil([&] { return !errorMessages(*manager).empty(); }));
    EXPECT_EQ(errorMessages(*manager), "The printed document is not a readable PDF: note.txt|");
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(std::filesystem::exists(notPdf)) << "a file that is no PDF is kept";
    EXPECT_TRUE(utility->deleted.empty());
}

} // namespace viewer::notificationmanagertest

namespace viewer::notificationmanagertest {

TEST_F(NotificationManagerTest, PrintsARealPdfWithAnAdjustedCopyOfTheSharedSettingsAndDeletesItAfterwards) {
    // Cancelling is run like printing: the file has to be deleted after either answer.
    for (auto result : {ui::PrintOperation::Result::printed, ui::PrintOperation::Result::cancelled}) {
        SCOPED_TRACE(result == ui::PrintOperation::Result::printed ? "printed" : "cancelled");
        auto pdf = folder.path() / "doc.pdf";
        viewer::testsupport::writePdf(pdf, {"one", "two", "three"}, false);
        ui::PrintInfo &shared = ui::PrintInfo::shared();
        // A copy, not a reference, so it still shows the values from before the print.
        const ui::PrintInfo before = shared;
        std::optional<ui::PrintInfo> seen;
        int pages = 0;
        bool existedDuringDialog = false;
        // Takes the place of the print dialog and returns its answer. The settings and page count
        // are copied out, so the checks below do not depend on the operation still existing.
        ui::PrintOperation::setResponder([&](ui::PrintOperation &operation) {
            seen = operation.printInfo();
            pages = operation.document()->pageCount();
            existedDuringDialog = std::filesystem::exists(pdf);
            EXPECT_EQ(operation.scalingMode(), ui::PdfDocument::ScalingMode::pageScaleNone);
            EXPECT_FALSE(operation.autoRotate());
            return result;
        });
        printer->scriptRetrieval({pdf.string(), std::nullopt});
        manager->print("r");
        // Deletion comes after the dialog, so seen, pages and existedDuringDialog are set by the
        // time this wait ends.
        ASSERT_TRUE(platform::async::runMainUntil([&] { return !utility->deleted.empty(); }));
        ASSERT_TRUE(seen);
        EXPECT_EQ(pages, 3);
        EXPECT_TRUE(existedDuringDialog);
        EXPECT_EQ(seen->leftMargin + seen->topMargin + seen->rightMargin + seen->bottomMargin, 0);
        EXPECT_EQ(seen->horizontalPagination, ui::PrintInfo::Pagination::fit);
        EXPECT_EQ(seen->verticalPagination, ui::PrintInfo::Pagination::fit);
        EXPECT_TRUE(seen->horizontallyCentered && seen->verticallyCentered);
        EXPECT_EQ(shared.leftMargin, before.leftMargin) << "the shared settings are not changed";
        EXPECT_EQ(shared.verticalPagination, before.verticalPagination);
        EXPECT_EQ(shared.verticallyCentered, before.verticallyCentered);
        EXPECT_EQ(utility->deleted, std::vector<std::filesystem::path>{pdf});
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(errorMessages(*manager), "");
        // Without this the next round's wait would end at once on the old entry.
        utility->deleted.clear();
    }
}

} // namespace viewer::notificationmanagertest
