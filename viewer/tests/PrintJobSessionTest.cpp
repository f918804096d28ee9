// Documents printed on the simulator's instance, through a real viewer, notification manager and popup: the card,
// and what Print, Download and Discard do with the instance's document.

#include "support/FakeTarnikViewerDelegate.h"
#include "support/SimulatorViewerSession.h"

#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerUtility.h"
#include "viewer/notifications/NotificationBoxViewController.h"
#include "viewer/notifications/NotificationCardView.h"
#include "viewer/notifications/NotificationManager.h"
#include "viewer/notifications/PopupWindowController.h"

#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/foundation/DownloadsFolder.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/PrintOperation.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
namespace ui = platform::ui;
using platform::logging::Level;

// Reads the whole file in binary mode and gives its SHA-256 as hex, to compare with the digest the
// simulator reports. A file that cannot be opened reads as no bytes, so it yields the digest of
// empty input and no failure of its own.
std::string sha256Of(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gchar *digest =
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar *>(bytes.data()), bytes.size());
    // GLib hands over a newly allocated string, so it is copied first and then released with
    // g_free.
    std::string hex(digest);
    g_free(digest);
    return hex;
}

// The error code overload turns a folder that does not exist into an empty list instead of an
// exception, which matters because SetUp removes the downloads folder. Entries come in no
// particular order: callers count them or sort what they build from them.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path &folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ignored)) {
        out.push_back(entry.path());
    }
    return out;
}

// The instance's printer requests, each as "<action> <resource id>" (0 fetch, 2 discard).
std::vector<std::string> printRequests() {
    std::vector<std::string> out;
    // The simulator's log is read afresh on each call and its order is kept, so a test can compare
    // the exact sequence of requests.
    const auto log = instanceLog();
    const auto *devices = log.find("devices");
    const auto *events = devices ? devices->find("events") : nullptr;
    // A log without devices or without an events array counts as no requests.
    if (!events || !events->ifArray()) {
        return out;
    }
    for (const auto &event : *events->ifArray()) {
        // Other device events are passed over. Every event must have an "event" string, and a
        // printer request also needs its action and resource id, as they are dereferenced
        // unchecked.
        if (*event.find("event")->ifString() == "printRequest") {
            out.push_back(
                std::to_string(*event.find("action")->ifInteger()) + " " + *event.find("resourceId")->ifString());
        }
    }
    return out;
}

// The desktop's downloads folder of the tests, named by XDG_DOWNLOAD_DIR in a user-dirs.dirs of their own. GLib
// reads the configuration folder once a process: this is set before anything asks.
class TestDownloads {
public:
    TestDownloads() {
        const auto config = folder_.path() / "config";
        std::filesystem::create_directories(config);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before GLib parses it below.
        std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads().string() << "\"\n";
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::unsetenv("QUORVEL_DOWNLOADS");
        // Makes GLib parse user-dirs.dirs again at the next query, in case the special folders
        // were already cached.
        g_reload_user_special_dirs_cache();
    }
    // Only the path: the constructor does not create this folder, so the first user of it has to.
    [[nodiscard]] std::filesystem::path downloads() const { return folder_.path() / "Test Downloads"; }

private:
    ::testsupport::TempFolder folder_;
};

// Wires a real viewer, notification manager and popup to the simulator for each test. The
// downloads folder belongs to the whole suite, and SetUp clears it between tests.
class PrintJobSessionTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, so the environment is in place before the
    // viewer, the popup and the other members exist.
    static void SetUpTestSuite() { testDownloads = new TestDownloads(); }
    static void TearDownTestSuite() {
        delete testDownloads;
        testDownloads = nullptr;
    }

    void SetUp() override {
        // Stops the test before anything is deleted or printed if the downloads folder resolves
        // elsewhere; the removal below must only ever hit the test's own folder.
        ASSERT_EQ(platform::foundation::downloadsFolder(), testDownloads->downloads())
            << "GLib read the user's folders before this suite began: run the suite in a process of its own";
        // The folder itself goes too, so a test that needs a file in it beforehand must create it
        // again.
        std::filesystem::remove_all(testDownloads->downloads());
        // The popup and the viewer hold each other, as TarnikViewerFactory wires them.
        popup->configure(
            session.viewer,
            notifications,
            std::make_shared<NotificationBoxViewControllerFactory>(
                std::make_shared<ViewerUtility>(), testDownloads->downloads(), platform::async::Clock::system()));
        notifications->configure(session.viewer, popup);
    }
    void TearDown() override {
        // The responder is set through a static call and outlives the test, while the lambda it
        // holds refers to locals of the test body that are gone by now.
        ui::PrintOperation::setResponder(nullptr);
        // Let go of the viewer, so the two do not keep each other alive.
        popup->configure(nullptr, notifications, nullptr);
    }

    // Print permission is put in the configuration before the start. A successful start is not
    // enough to go on: the helper also waits for the display channel. A failed assertion here
    // leaves only this helper, not the calling test.
    void startStreaming(bool printAllowed) {
        auto configuration = ViewerConfiguration::createDefault();
        configuration->viewerUserSessionConfiguration.isPrintAllowed = printAllowed;
        const auto result =
            platform::async::syncWait(session.viewer->start(SimulatorViewerSession::client(), configuration, false));
        ASSERT_TRUE(result.success);
        ASSERT_TRUE(runUntil([&] { return delegate->has("onDisplayChannelReady"); }));
    }

    // What the simulator answered about a document: the id is also the key of its card, and the
    // digest is what a fetched copy has to match.
    struct Printed {
        std::string id;
        std::string sha256;
    };
    // Has the instance print a document of |size| bytes and waits for its card.
    Printed printOnInstance(int size, int seed) {
        const auto answer = simulator().control(
            "POST",
            "instance/print",
            platform::foundation::readJson(
                "{\"size\": " + std::to_string(size) + ", \"seed\": " + std::to_string(seed) + "}"));
        Printed printed{*answer.find("resourceId")->ifString(), *answer.find("sha256")->ifString()};
        // A card that does not appear in time is recorded as a failure but the document is still
        // returned; looking the card up with at() then throws.
        EXPECT_TRUE(runUntil([&] { return box()->subViews().count(printed.id) == 1; })) << printed.id;
        return printed;
    }

    [[nodiscard]] std::shared_ptr<NotificationBoxViewController> box() const {
        return std::dynamic_pointer_cast<NotificationBoxViewController>(popup->getWindow()->contentViewController());
    }

    // Chooses |title| in the action menu of card |id|, as the user does.
    void choose(const std::string &id, const std::string &title) {
        // The card must exist, as at() throws for an unknown id. The menu is searched by title
        // because selection works by index.
        auto card = box()->subViews().at(id);
        const auto items = card->actionDropdown->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i]->title == title) {
                card->actionDropdown->userSelect(static_cast<int>(i));
                return;
            }
        }
        ADD_FAILURE() << "no action " << title << " on " << id;
    }

    [[nodiscard]] static std::filesystem::path printedFolder() { return testDownloads->downloads(); }

    static TestDownloads *testDownloads;
    ::testsupport::TempHome home;
    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    // Filled in by recordingLogger in the initializer of the next member, so it has to be declared
    // before it.
    std::shared_ptr<::testsupport::RecordingHandler> notes;
    std::shared_ptr<NotificationManager> notifications = std::make_shared<NotificationManager>(
        std::make_shared<ViewerUtility>(),
        ::testsupport::recordingLogger(notes),
        platform::async::ThreadPool::shared());
    std::shared_ptr<PopupWindowController> popup = std::make_shared<PopupWindowController>();
    // Declared last because it is built from the delegate, the popup and the notification manager;
    // it is therefore also destroyed before them.
    SimulatorViewerSession session{delegate, {popup, notifications}};
};

TestDownloads *PrintJobSessionTest::testDownloads = nullptr;

// Takes three documents through the three actions in one session. The steps build on each other:
// file names, the remaining job count and the request log all depend on what came before.
TEST_F(PrintJobSessionTest, PrintDownloadAndDiscardReachTheInstancesDocuments) {
    startStreaming(true);
    const auto first = printOnInstance(3000, 1);
    auto card = box()->subViews().at(first.id);
    EXPECT_EQ(card->titleLabel->stringValue(), "Print Item Received");
    EXPECT_EQ(card->messageLabel->stringValue(), "Mivo Printer print job received");
    EXPECT_TRUE(session.viewer->hasNotifications()) << "the toolbar's item turns active";
    popup->showNotificationWindow();
    EXPECT_FALSE(session.viewer->hasNotifications());

    // A document of the user's own has the name the printer gives: it stays as it is.
    std::filesystem::create_directories(printedFolder());
    // Takes the name the next document would get, so the printed copy has to go to "Printed
    // document (1).pdf".
    std::ofstream(printedFolder() / "Printed document.pdf") << "mine";

    // Print: the dialog gets the instance's document, which is deleted once the dialog closed.
    int pages = 0;
    ui::Size pageSize;
    std::vector<std::string> duringDialog;
    // Stands in for the print dialog. The names and digests are taken inside it because the
    // fetched copy exists only until the dialog closes.
    ui::PrintOperation::setResponder([&](ui::PrintOperation &operation) {
        pages = operation.document()->pageCount();
        pageSize = operation.document()->pageSize(0);
        for (const auto &file : filesIn(printedFolder())) {
            duringDialog.push_back(file.filename().string() + " " + sha256Of(file));
        }
        return ui::PrintOperation::Result::printed;
    });
    choose(first.id, "Print");
    EXPECT_TRUE(runUntil([&] { return box()->subViews().count(first.id) == 0; })) << "the card goes";
    // The card can go before the file does, so the deletion is waited for separately. A page count
    // other than 0 shows that the responder ran, and one remaining file is the user's own.
    ASSERT_TRUE(runUntil([&] { return pages != 0 && filesIn(printedFolder()).size() == 1; }))
        << "the printed document is left behind";
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(pageSize, (ui::Size{200, 200}));
    // Folder order is unspecified. After sorting, "Printed document (1).pdf" comes first, since
    // the space after "document" sorts before the dot.
    std::sort(duringDialog.begin(), duringDialog.end());
    EXPECT_EQ(
        duringDialog,
        (std::vector<std::string>{
            "Printed document (1).pdf " + first.sha256,
            "Printed document.pdf " + sha256Of(printedFolder() / "Printed document.pdf")}));

    // Download: the retrieved document stays in the downloads folder under a free name, the user's alone.
    const auto second = printOnInstance(300000, 2);
    choose(second.id, "Download");
    // The count is 0 because the first job was already removed when its printing ended.
    ASSERT_TRUE(runUntil([&] {
        return notes->contains(
            Level::info, "Removed print job id " + second.id + ". Remaining number of print jobs are: 0");
    }));
    // The suffix (1) is free again, as the printed copy that had it was deleted.
    const auto kept = printedFolder() / "Printed document (1).pdf";
    EXPECT_EQ(filesIn(printedFolder()).size(), 2u);
    EXPECT_EQ(sha256Of(kept), second.sha256);
    // Masked to the permission bits, the mode must be exactly 0600: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(
        std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream mine(printedFolder() / "Printed document.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine") << "the user's own file untouched";
    EXPECT_TRUE(notes->contains(Level::info, "Print file downloaded successfully " + kept.string()));

    // Discard: the instance drops the document, nothing is fetched.
    const auto third = printOnInstance(3000, 3);
    choose(third.id, "Discard");
    ASSERT_TRUE(runUntil([&] { return notes->containsPrefix(Level::info, "Removed print job id " + third.id); }));
    // Two fetches and one discard, in the order of the choices. There is no "0" entry for the
    // third document, so its content was never requested.
    EXPECT_EQ(printRequests(), (std::vector<std::string>{"0 " + first.id, "0 " + second.id, "2 " + third.id}));
    EXPECT_EQ(filesIn(printedFolder()).size(), 2u);

    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(notes->messages(Level::error).empty()) << notes->messages(Level::error).front();
    EXPECT_TRUE(box()->subViews().empty()) << "no error card";
}

// Everything checked here is an absence, so the test first needs proof that the job arrived: the
// error line about the configuration is that signal.
TEST_F(PrintJobSessionTest, ADocumentPrintedWhilePrintingIsNotAllowedGetsNoCard) {
    startStreaming(false);
    (void)simulator().control("POST", "instance/print", platform::foundation::readJson(R"({"size": 3000})"));
    // Without this wait the checks below could pass merely because the job had not reached the
    // manager yet.
    ASSERT_TRUE(runUntil([&] { return notes->contains(Level::error, "Print is not allowed in the User config."); }));
    EXPECT_EQ(notifications->getPrintJobCount(), 0);
    EXPECT_TRUE(box()->subViews().empty());
    EXPECT_FALSE(session.viewer->hasNotifications());
    EXPECT_TRUE(printRequests().empty()) << "nothing is fetched";
}

} // namespace
